/*
 * Drives the overlay panel on a live X11 display and checks that it gets the input focus, stands
 * on every desktop and answers physical keys. The first two tests give another window the focus,
 * show the panel with a timestamp from the server, and poll X11 properties or Qt's focus state
 * until they settle. Keys are faked through the XTEST extension, so they travel through the server
 * as real typing does. The last test hands made-up focus events straight to Qt's native event
 * filters.
 */
#include "IdleOverlayServices.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "model/PreferencesManager.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayLanguageWorkflows.h"
#include "overlay/OverlayWindow.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowActivation.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace cardora {

namespace {

// Sends half a key stroke, so each press needs a matching release or the key stays held down in
// the server. The code is a keycode, the number of a physical key, and not a character; X11 keeps
// it in 8 bits. The root and the coordinates matter only for motion events, hence none and zero.
void pressKey(xcb_connection_t* c, quint32 code, bool down)
{
    xcb_test_fake_input(c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, uint8_t(code), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // XCB buffers requests: without the flush the key could sit in the client while the test waits
    // for its effect.
    xcb_flush(c);
}

} // namespace

class OverlayActivationX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Animations::setInstant(true); }

    // Another program is in front and the user just typed in it: a window
    // manager that prevents focus stealing still hands the panel the focus,
    // because the request carries the hot key's own time.
    void panelTakesTheFocusFromAnotherProgram()
    {
        // Declared first so that it is destroyed last: the defaults and the preferences take their
        // paths from it.
        test::TempEnvironment env;
        UserDefaults defaults(env.root() + QStringLiteral("/defaults.ini"));
        PreferencesManager preferences(env.appData(), defaults);
        test::IdleOverlayCoordinator coordinator;
        test::IdleOverlayWorkflows workflows;
        QProcess other;
        // A separate process is needed here, since a second window of this program would not count
        // as another program to the window manager.
        other.start(QStringLiteral("zenity"), {QStringLiteral("--info"), QStringLiteral("--text=front")});
        QVERIFY(other.waitForStarted());
        const quint32 root = x11::rootWindow();
        // The active window passes through none as the focus moves: what is
        // waited for is the state needed, never a change.
        const auto active = [root] { return x11::windowProperty(root, "_NET_ACTIVE_WINDOW").value_or(0); };
        // The dialog's window id is not known here, so the active window is traced back to its
        // process and compared with the child's process id.
        QTRY_COMPARE_WITH_TIMEOUT(x11::processOfWindow(active()), std::optional<qint64>(other.processId()),
                                  test::waitLimitMs);
        // The user types in the other program.
        xcb_connection_t* c = x11::connection();
        // LFSH is the XKB name of the left Shift key. Pressed alone it counts as user input but
        // types nothing into the dialog.
        const auto shift = x11::keyCodeOfKeyName("LFSH");
        pressKey(c, *shift, true);
        pressKey(c, *shift, false);
        // The key events must have reached the server before the time below is taken, so that the
        // panel's request is not older than the last typing in the other program.
        x11::sync();
        OverlayWindow window(OverlayWindow::Services{preferences, coordinator, workflows, nullptr,
                                                     std::make_shared<X11WindowActivation>()});
        window.showOverlay(QStringLiteral("text"), {}, X11WindowActivation::serverTime());
        // Asks the window manager's own record of the active window, not what Qt believes about
        // its focus.
        QTRY_COMPARE_WITH_TIMEOUT(active(), quint32(window.winId()), test::waitLimitMs);
        // The dialog would stay until someone answers it. Waiting after the kill lets the process
        // end before its QProcess is destroyed.
        other.kill();
        other.waitForFinished();
    }

    void panelTakesTheFocusOnEveryDesktopAndAnswersThePhysicalKeys()
    {
        QVERIFY(x11::available());
        test::TempEnvironment env;
        UserDefaults defaults(env.root() + QStringLiteral("/defaults.ini"));
        PreferencesManager preferences(env.appData(), defaults);
        auto prefs = preferences.preferences();
        // Starts from another type than the one the shortcut chooses, so that the change to
        // "Basic" below proves something.
        prefs.cardType = QStringLiteral("Cloze");
        preferences.save(prefs, preferences.preferencesFileURL());
        test::IdleOverlayCoordinator coordinator;
        test::IdleOverlayWorkflows workflows;

        // Another window holds the focus first.
        QWidget other;
        other.setWindowTitle(QStringLiteral("other"));
        other.resize(300, 200);
        other.show();
        other.activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(other.isActiveWindow(), test::waitLimitMs);

        OverlayWindow window(OverlayWindow::Services{preferences, coordinator, workflows, nullptr,
                                                     std::make_shared<X11WindowActivation>()});
        const quint32 keyTime = X11WindowActivation::serverTime();
        // Zero is X11's CurrentTime, which gives the window manager no real time to compare with
        // the user's last input.
        QVERIFY(keyTime != 0);
        window.showOverlay(QStringLiteral("typed at once"), {QStringLiteral("Default")}, keyTime);
        QTRY_VERIFY_WITH_TIMEOUT(window.isActiveWindow(), test::waitLimitMs);
        // An active window is not enough: keys go to the widget in focus, which has to be the
        // question editor for typing to work at once.
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget()
                    && QApplication::focusWidget()->objectName() == QStringLiteral("questionEditor"), test::waitLimitMs);
        // 0xFFFFFFFF is the value that stands for all desktops in _NET_WM_DESKTOP. It is polled
        // because the window manager handles the request in its own time.
        QTRY_COMPARE_WITH_TIMEOUT(x11::cardinalProperty(quint32(window.winId()), "_NET_WM_DESKTOP"),
                                  std::optional<quint32>(0xFFFFFFFF), test::waitLimitMs);

        // Alt and the key in the place of B choose "Basic", whatever the layout prints on it.
        xcb_connection_t* c = x11::connection();
        const auto altKey = x11::keyCodeOfKeyName("LALT");
        const auto basicKey = x11::keyCodeOfKeyName("AB05");
        QVERIFY(altKey && basicKey);
        // Alt goes down first and comes up last, so that the other key is pressed and released
        // while it is held.
        pressKey(c, *altKey, true);
        pressKey(c, *basicKey, true);
        pressKey(c, *basicKey, false);
        pressKey(c, *altKey, false);
        QTRY_COMPARE_WITH_TIMEOUT(window.viewModel()->cardType(), QStringLiteral("Basic"), test::waitLimitMs);
        // The chord must act as a shortcut only and leave no character in the question.
        QCOMPARE(window.viewModel()->frontText(), QStringLiteral("typed at once"));
        window.hideOverlay();
    }

    // The window manager moving or resizing one of our windows grabs the
    // keyboard: the focus-out the grab starts with is kept from Qt, which
    // would take it for the user going to another program 0.4 s later.
    // Every other focus change reaches Qt.
    void onlyAGrabsFocusOutIsKeptFromQt_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("ownWindow");
        QTest::addColumn<bool>("kept");
        // The one row that is kept from Qt. Each other row differs from it in the type, the mode
        // or the window, and that is enough to let the event through.
        QTest::newRow("a grab starts") << int(XCB_FOCUS_OUT) << int(XCB_NOTIFY_MODE_GRAB) << true << true;
        QTest::newRow("a grab starts on another program's window")
            << int(XCB_FOCUS_OUT) << int(XCB_NOTIFY_MODE_GRAB) << false << false;
        QTest::newRow("the focus moves during a grab")
            << int(XCB_FOCUS_OUT) << int(XCB_NOTIFY_MODE_WHILE_GRABBED) << true << false;
        QTest::newRow("the focus moves") << int(XCB_FOCUS_OUT) << int(XCB_NOTIFY_MODE_NORMAL) << true << false;
        QTest::newRow("our own grab ends (a menu closes)")
            << int(XCB_FOCUS_OUT) << int(XCB_NOTIFY_MODE_UNGRAB) << true << false;
        QTest::newRow("a grab ends") << int(XCB_FOCUS_IN) << int(XCB_NOTIFY_MODE_UNGRAB) << true << false;
        QTest::newRow("a grab starts on our menu") << int(XCB_FOCUS_IN) << int(XCB_NOTIFY_MODE_GRAB) << true << false;
    }
    void onlyAGrabsFocusOutIsKeptFromQt()
    {
        QFETCH(int, type);
        QFETCH(int, mode);
        QFETCH(bool, ownWindow);
        QFETCH(bool, kept);
        QWidget window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, test::waitLimitMs));
        // Nothing below calls this object; it is here to be alive while the event passes the
        // filters.
        const X11WindowActivation activation;
        xcb_focus_out_event_t event{};
        event.response_type = uint8_t(type);
        event.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
        // The root window belongs to no widget of this program, so it serves as the window of
        // another program.
        event.event = ownWindow ? xcb_window_t(window.winId()) : xcb_window_t(x11::rootWindow());
        event.mode = uint8_t(mode);
        qintptr result = 0;
        // The call returns true when a filter consumes the event. It goes round the server, so the
        // result does not depend on what the window manager does.
        QCOMPARE(QAbstractEventDispatcher::instance()->filterNativeEvent(QByteArrayLiteral("xcb_generic_event_t"), &event,
                                                                         &result),
                 kept);
    }
};

CARDORA_TEST(OverlayActivationX11Test)

} // namespace cardora

#include "OverlayActivationX11Test.moc"
