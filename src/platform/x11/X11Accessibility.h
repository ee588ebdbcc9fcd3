#pragma once

#include "platform/Accessibility.h"

namespace cardora {

// Trusted means an X11 session whose server has the XTEST extension. The
// selection comes from AT-SPI, else from the PRIMARY selection when the
// frontmost process owns it; in Cardora's own windows, from the focused widget.
class X11Accessibility final : public Accessibility {
public:
    bool isTrusted() override;
    bool requestTrust() override;
    FocusedSelection focusedSelection(const RunningApplication& application) override;

    static FocusedSelection ownWidgetSelection();
    static FocusedSelection atspiSelection(qint64 processIdentifier);
    // The PRIMARY selection's text when its owner belongs to the process.
    static std::optional<QString> primarySelectionOf(qint64 processIdentifier);
};

} // namespace cardora
