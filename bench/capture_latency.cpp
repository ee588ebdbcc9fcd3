// Time from the hot key (the X key events of Ctrl+Alt+A) to the captured
// text, per capture route, against real mousepad and zenity. The first press
// after start is one of the runs. Needs an X server (scripts/bench runs it
// under Xvfb with a D-Bus session).
#include "BenchStats.h"
#include "BenchSupport.h"

#include "base/DetachedTask.h"
#include "base/Log.h"
#include "capture/HotkeyManager.h"
#include "capture/TextCaptureService.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace cardora;

namespace {
// HotkeyManager has to be given an Alerts. This one prints to stdout, so an alert opens no window
// that could take the focus from the measured program or wait for a click.
class NoAlerts final : public Alerts {
public:
    void show(const Alert& alert) override { std::printf("alert: %s\n", qPrintable(alert.messageText)); }
};


// Only queues the fake event in the xcb output buffer; the caller must call xcb_flush before it
// waits for an effect.
void key(xcb_connection_t* c, uint8_t type, xcb_keycode_t code)
{
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// GTK loads its accessibility bridge unless NO_AT_BRIDGE is set, so the bridged case removes a
// value inherited from the shell and the other case sets one. The memory backend keeps the user's
// stored settings out of the runs and leaves them unchanged.
QProcessEnvironment gtkEnvironment(bool bridge)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    if (bridge)
        environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    else
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return environment;
}

struct Route {
    const char* name;
    QString program;
    QStringList args;
    // Decides both the program's environment and whether measure() waits for the focus tracker to
    // see a focused object before the first press.
    bool bridge;
    bool selectAll; // the text is selected by Ctrl+A; else it comes selected
};

void measure(const Route& route, const QString& expected, int runs)
{
    Platform platform = X11Platform::create();
    // The cast relies on X11Platform::create() handing out an X11Accessibility; another
    // implementation here would make it undefined behaviour.
    auto& tracker = static_cast<X11Accessibility&>(*platform.accessibility).focusTracker();
    if (!spinUntil([&] { return tracker.listening(); }, 15000))
        std::printf("%s: no accessibility bus\n", route.name);

    QProcess program;
    program.setProcessEnvironment(gtkEnvironment(route.bridge));
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(route.program, route.args);
    const qint64 pid = program.processId();
    X11Workspace workspace;
    // Up, and named: the window class may come a moment after the window.
    if (!spinUntil(
            [&] {
                // Matching the process id keeps another window that happens to be in front from
                // passing for the program just started.
                auto app = workspace.frontmostApplication();
                return app && app->processIdentifier == pid && app->localizedName;
            },
            30000)) {
        std::printf("%s: the program did not come up\n", route.name);
        return;
    }
    if (route.bridge)
        spinUntil([&] { return tracker.focusedObject(pid).has_value(); }, 15000);
    // The program may not take keys yet when it comes to the front, so Ctrl+A is sent again about
    // every 200 ms until PRIMARY holds exactly the expected text, for 20 s at most.
    if (route.selectAll) {
        spinUntil(
            [&] {
                QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
                spinUntil([] { return false; }, 200);
                return QGuiApplication::clipboard()->text(QClipboard::Selection) == expected;
            },
            20000);
    }

    TextCaptureService service(*platform.accessibility, *platform.workspace, *platform.pasteboard,
                               *platform.syntheticKeys);
    NoAlerts alerts;
    HotkeyManager manager(platform.keyboardTaps, alerts);
    std::optional<QString> captured;
    bool done = false;
    // The coroutine reaches its captures through the lambda object, so the lambda must be a named
    // local that outlives the task; a temporary one would leave the captures dangling after the
    // first suspension.
    auto capture = [&]() -> QCoro::Task<void> {
        captured = co_await service.getSelectedText();
        done = true;
    };
    if (!manager.registerHotkey([&] { startDetached(capture(), QStringLiteral("Capture")); })) {
        std::printf("%s: hot key not registered\n", route.name);
        return;
    }

    xcb_connection_t* c = x11::connection();
    constexpr xcb_keycode_t controlL = 37, altL = 64;
    const auto chordKey = xcb_keycode_t(manager.eventTap()->chordKeyCode());
    QList<double> times;
    int wrong = 0;
    for (int i = 0; i < runs; ++i) {
        done = false;
        captured.reset();
        QElapsedTimer timer;
        timer.start();
        // Both modifiers go down before the chord key, so that its press carries Ctrl and Alt, and
        // the keys come up in reverse order. The timer already runs, so sending the events is part
        // of the result.
        key(c, XCB_KEY_PRESS, controlL);
        key(c, XCB_KEY_PRESS, altL);
        key(c, XCB_KEY_PRESS, chordKey);
        key(c, XCB_KEY_RELEASE, chordKey);
        key(c, XCB_KEY_RELEASE, altL);
        key(c, XCB_KEY_RELEASE, controlL);
        xcb_flush(c);
        spinUntil([&] { return done; }, 5000);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        // A timeout after 5 s and a wrong text both count as wrong, and neither adds a time. A
        // fast but wrong capture therefore can't improve the figures.
        if (done && captured == expected)
            times.append(ms);
        else
            ++wrong;
        if (i == 0)
            std::printf("%s: first press %.2f ms%s\n", route.name, ms, captured == expected ? "" : " (missed)");
        // Let a pending clipboard restore pass before the next press.
        spinUntil([&] { return !service.hasPendingRestore(); }, 3000);
    }
    // Gives the chord up before the next route's manager registers the same one.
    manager.unregisterHotkey();
    printTimings(route.name, times);
    std::printf("%s: missed or wrong: %d of %d\n", route.name, wrong, runs);
    program.kill();
    program.waitForFinished(5000);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    // An argument that isn't a number gives 0 from atoi and is raised to 1. The default of 50
    // means 50 presses for each mousepad route and 50 / 5 = 10 for zenity.
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    if (!x11::available() || !x11::hasXTest()) {
        std::printf("needs an X server with XTEST\n");
        return 1;
    }
    const int quiet = addLogObserver([](const QString&) {});
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    const QString text = QStringLiteral("light reactions");
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write(text.toUtf8());
    // Closing flushes the text to disk, so mousepad finds it when it opens the file.
    out.close();

    // With --disable-server mousepad stays in the process started here. Otherwise it could hand
    // the file to a running instance and exit, and measure() would wait for a process id that
    // never owns a window.
    measure({"hot key to text, AT-SPI (mousepad)", "mousepad", {"--disable-server", file}, true, true}, text, runs);
    measure({"hot key to text, PRIMARY (mousepad, no bridge)", "mousepad", {"--disable-server", file}, false, true},
            text, runs);
    // The bridge only tells when the entry has the focus; the route is the clipboard's.
    measure({"hot key to text, clipboard (zenity as Code)", "zenity",
             {"--entry", "--class=Code", "--entry-text=" + text}, true, false},
            text, std::max(1, runs / 5));
    removeLogObserver(quiet);
    return 0;
}
