// Time from the X key event of Ctrl+Alt+A to the call of the hot-key handler.
// Needs an X server (scripts/bench runs it under Xvfb).
#include "BenchStats.h"

#include "capture/HotkeyManager.h"
#include "platform/Alerts.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Platform.h"

#include <QApplication>
#include <QElapsedTimer>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace cardora;

namespace {
class NoAlerts final : public Alerts {
public:
    void show(const Alert& alert) override { std::printf("alert: %s\n", qPrintable(alert.messageText)); }
};

void key(xcb_connection_t* c, uint8_t type, xcb_keycode_t code)
{
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}
} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    xcb_connection_t* c = x11::connection();
    if (!c || !x11::hasXTest()) {
        std::printf("needs an X server with XTEST\n");
        return 1;
    }
    NoAlerts alerts;
    HotkeyManager manager(X11Platform::create().keyboardTaps, alerts);
    bool called = false;
    // The handler only sets a flag, so the time measured is that of the delivery and not of any
    // work in the handler.
    if (!manager.registerHotkey([&] { called = true; }))
        return 1;

    constexpr xcb_keycode_t controlL = 37, altL = 64;
    const auto chordKey = xcb_keycode_t(manager.eventTap()->chordKeyCode());
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        called = false;
        QElapsedTimer timer;
        timer.start();
        key(c, XCB_KEY_PRESS, controlL);
        key(c, XCB_KEY_PRESS, altL);
        key(c, XCB_KEY_PRESS, chordKey);
        xcb_flush(c);
        // Polls without sleeping, so no wake-up delay is added to the short times measured here.
        // After 2 s the press is given up.
        while (!called && timer.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        // A press whose handler was not called adds no time; the missed count below is the runs
        // less the length of this list.
        if (called)
            times.append(double(timer.nsecsElapsed()) / 1e6);
        // The keys stay down until the time is taken. Their releases are then sent and pending
        // events handled before the next run, so that it doesn't begin with keys still held.
        key(c, XCB_KEY_RELEASE, chordKey);
        key(c, XCB_KEY_RELEASE, altL);
        key(c, XCB_KEY_RELEASE, controlL);
        x11::sync();
        QCoreApplication::processEvents();
    }
    printTimings("X key event to hot-key handler", times);
    std::printf("missed: %lld of %d\n", static_cast<long long>(runs - times.size()), runs);
    return 0;
}
