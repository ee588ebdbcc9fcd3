#pragma once

#include <QString>

#include <optional>

namespace cardora {

// Key events made up by Cardora, to make the frontmost application copy its
// selection.
class SyntheticKeys {
public:
    virtual ~SyntheticKeys();

    // The user may still hold the modifiers of the hot key; a copy sent while
    // Alt is down would not be a plain Ctrl+C.
    virtual void releaseHeldModifiers() = 0;
    virtual void postCopyKeyDown() = 0;
    virtual void postCopyKeyUp() = 0;
    // A second, independent Ctrl+C delivered straight to the window that has
    // the keyboard focus. Nothing on success, else what went wrong.
    virtual std::optional<QString> sendCopyToFocusWindow() = 0;
};

} // namespace cardora
