/*
 * Runs HotkeyManager with the X11 keyboard tap against a live X server. xdotool presses the keys,
 * a counter shows whether the handler ran, and the text of another process's window shows which
 * keys got past the grab. That window has to be frontmost before keys are sent, because they go to
 * whatever has the focus. Layout, modifier mapping and lock keys belong to the server and outlast
 * a test, so scope guards or a second key press put them back.
 */
#include "FakeAlerts.h"
#include "HelperProcess.h"
#include "capture/QueuedBarrier.h"
#include "RealProgram.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "capture/HotkeyManager.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11KeyboardTap.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Platform.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

using namespace cardora;
using namespace cardora::test;

namespace {
// The server's modifier mapping: 8 modifiers of perModifier key codes each.
struct ModifierMapping {
    // Stays 0, with codes empty, when the server gives no reply; check it before calling moved().
    int perModifier = 0;
    QList<xcb_keycode_t> codes;

    static ModifierMapping current()
    {
        xcb_connection_t* c = x11::connection();
        ModifierMapping mapping;
        if (auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr)) {
            mapping.perModifier = reply->keycodes_per_modifier;
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
            // The codes lie modifier by modifier: with 4 per modifier, those of modifier 4 are
            // entries 16 to 19. They are copied because the reply that holds them is freed next.
            mapping.codes = QList<xcb_keycode_t>(codes, codes + 8 * mapping.perModifier);
            std::free(reply);
        }
        return mapping;
    }

    // Replaces the server's whole mapping, for every client. False means no reply or a refusal,
    // which the server gives, for instance, while an affected key is held down.
    bool apply() const
    {
        xcb_connection_t* c = x11::connection();
        auto cookie = xcb_set_modifier_mapping(c, uint8_t(perModifier), codes.constData());
        auto* reply = xcb_set_modifier_mapping_reply(c, cookie, nullptr);
        const bool done = reply && reply->status == XCB_MAPPING_STATUS_SUCCESS;
        std::free(reply);
        return done;
    }

    // Moves every key of one modifier to another that has room.
    ModifierMapping moved(int from, int to) const
    {
        ModifierMapping result = *this;
        for (int i = 0; i < perModifier; ++i) {
            // Keys keep their position within the modifier: with 4 per modifier, moving 4 to 5
            // takes entry 16 to 20. The target needs room at that same position, since a code
            // there is overwritten. An empty entry (0) is not copied, so the target's own keys
            // survive.
            const xcb_keycode_t code = result.codes[from * perModifier + i];
            result.codes[from * perModifier + i] = 0;
            if (code)
                result.codes[to * perModifier + i] = code;
        }
        return result;
    }
};
} // namespace

class HotkeyX11Test : public QObject {
    Q_OBJECT
private slots:
    void chordReachesTheHandlerAndNotTheFocusedWindow()
    {
        HelperProcess window("selection_window", {"Gedit", ""});
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());

        FakeAlerts alerts;
        HotkeyManager manager(X11Platform::create().keyboardTaps, alerts);
        int calls = 0;
        QVERIFY(manager.registerHotkey([&] { ++calls; }));
        QVERIFY(manager.eventTap() && manager.eventTap()->isEnabled());

        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, waitLimitMs);
        // Caps Lock on: still the chord.
        QVERIFY(xdotool({"key", "Caps_Lock", "ctrl+alt+a", "Caps_Lock"}));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, waitLimitMs);
        // The window still gets ordinary keys, and got none of the chord's.
        QVERIFY(xdotool({"key", "b"}));
        QVERIFY(window.waitForLine("text:b"));
        // Each text line carries the whole field, so a character typed by the chord would show up
        // as something other than "text:b".
        for (const QString& line : window.lines())
            QVERIFY2(!line.startsWith("text:") || line == "text:b", qPrintable(line));
        QVERIFY(alerts.shown.isEmpty());

        manager.unregisterHotkey();
        QVERIFY(xdotool({"key", "ctrl+alt+a", "c"}));
        // The later key reached the window, so the chord has been through.
        QVERIFY(window.waitForLine("text:bc"));
        // An unchanged count gives nothing to wait for, so the connection and the queued calls are
        // dealt with before it is compared.
        x11::sync();
        QVERIFY(queuedCallsHaveRun());
        QCOMPARE(calls, 2);
    }

    void chordWithNumLockAndCapsLockInARealProgram()
    {
        Platform platform = X11Platform::create();
        AtspiFocusTracker& tracker = static_cast<X11Accessibility&>(*platform.accessibility).focusTracker();
        // The tracker must be listening before the program starts, or the announcement of its
        // focus could go by unheard.
        QTRY_VERIFY_WITH_TIMEOUT(tracker.listening(), waitLimitMs);
        RealProgram zenity("zenity", {"--entry", "--title=Answer"});
        QVERIFY(zenity.waitUntilFrontmost());
        // The entry announces its focus once it takes keys.
        QVERIFY(zenity.focusAnnouncedUntil([&] { return bool(tracker.focusedObject(zenity.pid())); }));
        FakeAlerts alerts;
        HotkeyManager manager(platform.keyboardTaps, alerts);
        int calls = 0;
        QVERIFY(manager.registerHotkey([&] { ++calls; }));

        // NumLock sits on Mod2 on this server; both locks on at once.
        QCOMPARE(X11KeyboardTap::currentChordKeyCode(), 38u);
        // Each press toggles a lock, so both stay on during the chord. They are turned off again
        // before the b, which Caps Lock would make a capital.
        QVERIFY(xdotool({"key", "Num_Lock", "Caps_Lock"}));
        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, waitLimitMs);
        QVERIFY(xdotool({"key", "Num_Lock", "Caps_Lock", "b", "Return"}));
        // The entry got the b and nothing of the chord.
        QCOMPARE(zenity.finish().trimmed(), QByteArray("b"));
        QVERIFY(alerts.shown.isEmpty());
    }

    void chordKeyIsFoundByItsKeyName()
    {
        // evdev key codes, as Xvfb uses them: A at 38, Q at 24.
        QCOMPARE(x11::keyCodeOfKeyName("AC01"), std::optional<quint32>(38));
        QCOMPARE(x11::keyCodeOfKeyName("AD01"), std::optional<quint32>(24));
        QCOMPARE(x11::keyCodeOfKeyName("ZZZZ"), std::nullopt);
        QCOMPARE(X11KeyboardTap::currentChordKeyCode(), 38u);
    }

    void chordStaysOnThePhysicalKeyUnderAnotherLayout()
    {
        HelperProcess window("selection_window", {"Gedit", ""});
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());
        FakeAlerts alerts;
        HotkeyManager manager(X11Platform::create().keyboardTaps, alerts);
        int calls = 0;
        QVERIFY(manager.registerHotkey([&] { ++calls; }));

        // AZERTY prints Q on the key where QWERTY has A.
        QCOMPARE(QProcess::execute("setxkbmap", {"fr"}), 0);
        // The layout holds for the whole server, so without this the later tests would type on a
        // French keyboard.
        auto restore = qScopeGuard([] { QProcess::execute("setxkbmap", {"us"}); });
        // xdotool looks a key up by its symbol in the current layout. Under AZERTY, q is therefore
        // key code 38, the chord's key, while the a sent afterwards is key code 24 and must not
        // call the handler.
        QVERIFY(xdotool({"key", "ctrl+alt+q"}));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, waitLimitMs);
        QVERIFY(xdotool({"key", "ctrl+alt+a", "b"}));
        QVERIFY(window.waitForLine("text:b"));
        // The b was sent after the second chord and has arrived, so that chord has already passed
        // without a call.
        QCOMPARE(calls, 1);
        QVERIFY(manager.eventTap()->isEnabled());
    }

    void chordIsRegrabbedWhenNumLockMovesToAnotherModifier()
    {
        HelperProcess window("selection_window", {"Gedit", ""});
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());

        FakeAlerts alerts;
        HotkeyManager manager(X11Platform::create().keyboardTaps, alerts);
        int calls = 0;
        QVERIFY(manager.registerHotkey([&] { ++calls; }));
        KeyboardTap* tap = manager.eventTap();
        QCOMPARE(tap->chordKeyCode(), X11KeyboardTap::currentChordKeyCode());

        // Indexes into the mapping, whose order is Shift, Lock, Control, Mod1 to Mod5.
        constexpr int mod2 = 4;
        constexpr int mod3 = 5;
        const ModifierMapping original = ModifierMapping::current();
        QVERIFY(original.perModifier > 0);
        // No event loop may turn between this and the first isEnabled() check, or the tap could
        // already have grabbed again and the disabled state would be missed.
        QVERIFY(original.moved(mod2, mod3).apply());
        auto restore = qScopeGuard([&] { original.apply(); });

        // The grabs still wait for NumLock on Mod2: not enabled any more,
        // which is what the watchdog looks at...
        QVERIFY(!tap->isEnabled());
        // ...but the mapping notice has the tap grab again first.
        QTRY_VERIFY_WITH_TIMEOUT(tap->isEnabled(), waitLimitMs);
        // With NumLock on, the chord now arrives with Mod3 set, so only a grab made for the new
        // mapping catches it. The last press turns the lock off again.
        QVERIFY(xdotool({"key", "Num_Lock", "ctrl+alt+a", "Num_Lock"}));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, waitLimitMs);
        QVERIFY(xdotool({"key", "b"}));
        QVERIFY(window.waitForLine("text:b"));
        for (const QString& line : window.lines())
            QVERIFY2(!line.startsWith("text:") || line == "text:b", qPrintable(line));
    }

    void chordHeldByAnotherClientFailsWithTheCriticalAlert()
    {
        FakeAlerts alerts;
        HotkeyManager manager(X11Platform::create().keyboardTaps, alerts);
        {
            // The inner scope ends this process, and the server drops a client's grabs when its
            // connection closes. That can take a moment, so the registration after the scope is
            // retried until it succeeds.
            HelperProcess holder("grab_chord", {});
            // Without this wait the manager could grab the chord first, and its registration would
            // succeed.
            QVERIFY(holder.waitForLine("grabbed"));
            QVERIFY(!manager.registerHotkey([] {}));
            QVERIFY(!manager.registerHotkey([] {})); // the shell's retry
            QVERIFY(!manager.eventTap());
            // Two failed registrations are expected to show a single alert between them.
            QTRY_COMPARE_WITH_TIMEOUT(alerts.shown.size(), 1, waitLimitMs);
            QCOMPARE(alerts.shown.first().messageText, "Failed to Register Hotkey");
            QCOMPARE(alerts.shown.first().style, Alert::Style::Critical);
        }
        // Free again once the other client is gone.
        QTRY_VERIFY_WITH_TIMEOUT(manager.registerHotkey([] {}), waitLimitMs);
        QVERIFY(manager.eventTap()->isEnabled());
    }
};

CARDORA_TEST(HotkeyX11Test)
#include "HotkeyX11Test.moc"
