#include "FileBytes.h"
#include "FullDisk.h"
#include "IdleOverlayServices.h"
#include "LogCapture.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"
#include "UnreadableFile.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "model/PreferencesManager.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayWindow.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowActivation.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <optional>

namespace cardora {

namespace {

// The pointer as the user moves it: through the server, so that a window
// manager that has taken the pointer sees it as well.
void pointerTo(const QPoint& at)
{
    xcb_connection_t* c = x11::connection();
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x11::rootWindow(), qint16(at.x()), qint16(at.y()), 0);
    xcb_flush(c);
}

void button(bool down)
{
    xcb_connection_t* c = x11::connection();
    xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(c);
}

// Where the server has the window now.
QPoint serverPosition(const QWidget& window)
{
    xcb_connection_t* c = x11::connection();
    const auto cookie = xcb_translate_coordinates(c, quint32(window.winId()), x11::rootWindow(), 0, 0);
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(c, cookie, nullptr);
    const QPoint at = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint();
    std::free(reply);
    return at;
}

bool windowManagerMoves()
{
    const auto supported = x11::property(x11::rootWindow(), x11::atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (!supported)
        return false;
    const quint32 moveResize = x11::atom("_NET_WM_MOVERESIZE");
    const auto* atoms = reinterpret_cast<const quint32*>(supported->constData());
    for (qsizetype i = 0; i < supported->size() / qsizetype(sizeof(quint32)); ++i) {
        if (atoms[i] == moveResize)
            return true;
    }
    return false;
}

} // namespace

// The editor dragged by the user on a real X server, where the window
// manager moves it (_NET_WM_MOVERESIZE) and Qt sees the move only as the
// window manager's: a place that is not kept is told as with no window
// manager.
class EditorPlaceX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Animations::setInstant(true);
        QVERIFY(x11::available());
        QVERIFY(x11::hasXTest());
    }

    void aPlaceNotKeptIsToldWhenTheWindowManagerMovesThePanel_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("notice");
        QTest::newRow("could not be read") << false << OverlayEditorState::framesNotKeptNotice;
        QTest::newRow("could not be written") << true << OverlayEditorState::framesNotSavedNotice;
    }
    void aPlaceNotKeptIsToldWhenTheWindowManagerMovesThePanel()
    {
        QFETCH(bool, readable);
        QFETCH(QString, notice);
        if (!windowManagerMoves())
            QSKIP("the window manager does not move windows for their clients");
        test::TempEnvironment env;
        UserDefaults defaults(env.root() + QStringLiteral("/defaults.ini"));
        PreferencesManager preferences(env.appData(), defaults);
        PreferencesManager::WindowState frame;
        frame.mainWindowX = 200;
        frame.mainWindowY = 150;
        frame.mainWindowWidth = 360;
        frame.mainWindowHeight = 560;
        preferences.save(frame, preferences.windowStateFileURL());
        test::IdleOverlayCoordinator coordinator;
        test::IdleOverlayWorkflows workflows;
        OverlayWindow window(OverlayWindow::Services{preferences, coordinator, workflows, nullptr,
                                                     std::make_shared<X11WindowActivation>()});
        if (!readable) {
            QVERIFY(test::makeUnreadable(preferences.windowStateFileURL()));
            preferences.windowState();
        }
        const QByteArray before = test::readFile(preferences.windowStateFileURL());
        window.showOverlay(QStringLiteral("text"), {QStringLiteral("Default")}, X11WindowActivation::serverTime());
        QVERIFY(QTest::qWaitForWindowExposed(&window, test::waitLimitMs));
        OverlayEditorState* state = window.editorState();
        QVERIFY(state);
        auto* header = window.findChild<QWidget*>(QStringLiteral("editorHeader"));
        QVERIFY(header);
        // The header, where the user takes the panel, is shown.
        QTRY_VERIFY_WITH_TIMEOUT(header->isVisible(), test::waitLimitMs);
        std::optional<test::FullDisk> full;
        if (readable)
            full.emplace(0);
        test::LogCapture log;

        // The window manager may still be placing the panel just shown: the
        // pointer goes to the header once Qt and the server agree on its
        // place, and moves on it, wherever the server has it now, until Qt
        // has the header under it.
        QTRY_COMPARE_WITH_TIMEOUT(serverPosition(window), window.geometry().topLeft(), test::waitLimitMs);
        QPoint start;
        int tries = 0;
        const auto pointAtHeader = [&] {
            start = serverPosition(window) + header->mapTo(&window, QPoint(30 + tries++ % 2, 20));
            pointerTo(start);
            return header->underMouse() && serverPosition(window) == window.geometry().topLeft();
        };
        QTRY_VERIFY_WITH_TIMEOUT(pointAtHeader(), test::waitLimitMs);
        // A write still waiting when the button goes down, with nothing to
        // write: as after a window manager has placed the panel just shown
        // where it already was.
        const QPoint placed = window.pos();
        window.move(placed + QPoint(0, 1));
        window.move(placed);
        button(true);
        const QPoint origin = window.pos();
        // Further and further, until the window manager carries the panel
        // (seen on the server: Qt hears of the place once the move ends).
        int step = 0;
        const auto nudge = [&] {
            ++step;
            pointerTo(start + QPoint(4 * step, 3 * step));
            return (serverPosition(window) - origin).manhattanLength() > 20;
        };
        QTRY_VERIFY_WITH_TIMEOUT(nudge(), test::waitLimitMs);
        button(false);
        QTRY_VERIFY_WITH_TIMEOUT(window.pos() != origin, test::waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(state->statusMessage(), std::optional(notice), test::waitLimitMs);
        auto* text = window.findChild<QLabel*>(QStringLiteral("statusText"));
        QTRY_VERIFY_WITH_TIMEOUT(text && text->isVisible() && text->text() == notice, test::waitLimitMs);
        QVERIFY2(!log.contains(QStringLiteral("💾 Saved")), qPrintable(log.lines().join(u'\n')));
        window.hideOverlay();
        QCOMPARE(test::readFile(preferences.windowStateFileURL()), before);
    }
};

CARDORA_TEST(EditorPlaceX11Test)

} // namespace cardora

#include "EditorPlaceX11Test.moc"
