#pragma once

#include "platform/Accessibility.h"
#include "platform/x11/AtspiFocusTracker.h"
#include "platform/x11/X11SelectionReader.h"

namespace cardora {

// Trusted means an X11 session whose server has the XTEST extension. The
// selection comes from the focused object AT-SPI last announced for the
// process, else from the PRIMARY selection when the process owns it; in
// Cardora's own windows, from the focused widget.
class X11Accessibility final : public Accessibility {
public:
    // Each call to an application may take this long before PRIMARY is read.
    static constexpr int atspiCallTimeoutMs = 50;
    // The owner of PRIMARY may be as hung as its AT-SPI side.
    static constexpr int primaryTimeoutMs = 250;

    X11Accessibility();

    bool isTrusted() override;
    bool requestTrust() override;
    QCoro::Task<FocusedSelection> focusedSelection(RunningApplication application) override;

    AtspiFocusTracker& focusTracker() { return m_tracker; }

    // The focused widget's selection; when it has none, the PRIMARY
    // selection we own (what the user selected last in our windows).
    static FocusedSelection ownWidgetSelection();
    // The PRIMARY selection's text when its owner belongs to the process.
    QCoro::Task<std::optional<QString>> primarySelectionOf(qint64 processIdentifier);

private:
    // True when the process claimed PRIMARY after it last announced a focus
    // or selection change: an answer of its focused object may be older.
    bool primaryIsNewer(qint64 processIdentifier) const;

    AtspiFocusTracker m_tracker;
    X11SelectionReader m_selections;
    // Announcements and PRIMARY claims numbered in the order they reach us.
    quint64 m_sequence = 0;
    QHash<qint64, quint64> m_lastActivity; // process -> number
    quint64 m_lastPrimaryClaim = 0;
};

} // namespace cardora
