#pragma once

#include <QPointer>
#include <QWidget>

namespace cardora {

class Pasteboard;
class UrlOpener;

// Shows the AnkiConnect installation help in one small floating window. The
// window is made on the first show and reused by every later one, whether it
// is open or was closed since. The clipboard and the address opener the
// window is made with must outlive it; the window goes with the controller.
class AnkiConnectInstructionsWindowController {
public:
    // The application's controller, made by its owner: the first one made
    // and still alive.
    static AnkiConnectInstructionsWindowController& shared();

    AnkiConnectInstructionsWindowController();
    ~AnkiConnectInstructionsWindowController();
    AnkiConnectInstructionsWindowController(const AnkiConnectInstructionsWindowController&) = delete;
    AnkiConnectInstructionsWindowController& operator=(const AnkiConnectInstructionsWindowController&) = delete;

    void show(Pasteboard& pasteboard, UrlOpener& urlOpener);
    QWidget* window() const { return m_window; }

private:
    QPointer<QWidget> m_window;
};

} // namespace cardora
