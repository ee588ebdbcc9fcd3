#pragma once

#include "platform/SyntheticKeys.h"

namespace cardora {

// XTest key events, and a key event sent to the focus window.
class X11SyntheticKeys final : public SyntheticKeys {
public:
    void releaseHeldModifiers() override;
    void postCopyKeyDown() override;
    void postCopyKeyUp() override;
    std::optional<QString> sendCopyToFocusWindow() override;
};

} // namespace cardora
