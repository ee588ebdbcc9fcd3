/*
 * Builds the help window on demand in show(), then shows, raises and activates it on each call.
 * The first live controller registers itself in a file-level pointer that shared() reads, so a
 * controller must be constructed before shared() is called.
 */
#include "anki/AnkiConnectInstructionsWindowController.h"

#include "anki/AnkiConnectInstructionsView.h"
#include "controls/Layout.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

namespace cardora {

namespace {
AnkiConnectInstructionsWindowController* sharedController = nullptr;
} // namespace

AnkiConnectInstructionsWindowController& AnkiConnectInstructionsWindowController::shared()
{
    Q_ASSERT(sharedController);
    return *sharedController;
}

AnkiConnectInstructionsWindowController::AnkiConnectInstructionsWindowController()
{
    if (!sharedController)
        sharedController = this;
}

AnkiConnectInstructionsWindowController::~AnkiConnectInstructionsWindowController()
{
    // The window has no parent widget, so the controller deletes it; a null pointer is harmless
    // here.
    delete m_window.data();
    if (sharedController == this)
        sharedController = nullptr;
}

void AnkiConnectInstructionsWindowController::show(Pasteboard& pasteboard, UrlOpener& urlOpener)
{
    // The QPointer turns null if the window is destroyed elsewhere, and a new one is then made.
    // The two arguments matter just when a window is made; an existing one keeps those it has.
    if (!m_window) {
        // Titled and closable, not resizable, above ordinary windows. Closing
        // only hides it (no delete-on-close), so the next show brings it back.
        auto* window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
        window->setObjectName(QStringLiteral("ankiConnectInstructionsWindow"));
        window->setWindowTitle(QStringLiteral("Install AnkiConnect"));
        auto* content = layout::column(window, 0);
        auto* view = new AnkiConnectInstructionsView(pasteboard, urlOpener);
        content->addWidget(view);
        window->setFixedSize(550, 700);
        // Return and the keypad's Enter are separate keys in Qt, so each gets a shortcut.
        for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* shortcut = new QShortcut(QKeySequence(key), window);
            shortcut->setContext(Qt::WindowShortcut);
            QObject::connect(shortcut, &QShortcut::activated, view, [view] { view->closeWindow(); });
        }
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            // On an available area of 1920 by 1040 at the origin, the top left corner lands at
            // (685, 170).
            QRect frame(QPoint(), window->size());
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
        m_window = window;
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace cardora
