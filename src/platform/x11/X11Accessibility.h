#pragma once

#include "platform/Accessibility.h"
#include "platform/x11/AtspiFocusTracker.h"

namespace cardora {

// Trusted means an X11 session whose server has the XTEST extension. The
// selection comes from the focused object AT-SPI last announced for the
// process, else from the PRIMARY selection when the process owns it; in
// Cardora's own windows, from the focused widget.
class X11Accessibility final : public Accessibility {
public:
    // Each call to an application may take this long before PRIMARY is read.
    static constexpr int atspiCallTimeoutMs = 50;

    X11Accessibility();

    bool isTrusted() override;
    bool requestTrust() override;
    QCoro::Task<FocusedSelection> focusedSelection(RunningApplication application) override;

    AtspiFocusTracker& focusTracker() { return m_tracker; }

    static FocusedSelection ownWidgetSelection();
    // The PRIMARY selection's text when its owner belongs to the process.
    static std::optional<QString> primarySelectionOf(qint64 processIdentifier);

private:
    AtspiFocusTracker m_tracker;
};

} // namespace cardora
