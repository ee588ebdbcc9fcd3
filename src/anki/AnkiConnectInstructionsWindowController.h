#pragma once

#include <QPointer>
#include <QWidget>

namespace cardora {

// Shows the AnkiConnect installation help in one small floating window. The
// window is made on the first show and reused by every later one, whether it
// is open or was closed since.
class AnkiConnectInstructionsWindowController {
public:
    static AnkiConnectInstructionsWindowController& shared();

    void show();
    QWidget* window() const { return m_window; }

private:
    AnkiConnectInstructionsWindowController() = default;

    QPointer<QWidget> m_window;
};

} // namespace cardora
