/*
 * Drives the hotkey manager through a fake keyboard tap factory and checks what it swallows, logs,
 * alerts and tears down. Key presses go straight into the last tap created, and the result of
 * press() says whether the key was swallowed, while handler calls and alerts arrive later through
 * the event loop. The tests therefore wait with QTRY macros for what should come, and call
 * queuedCallsHaveRun() before asserting that nothing more did. Switches on the tap control, such
 * as refuse and canBeEnabled, bring about the failures.
 */
#include "FakeAlerts.h"
#include "FakeKeyboardTap.h"
#include "LogCapture.h"
#include "QueuedBarrier.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "capture/HotkeyManager.h"
#include "base/LinuxTexts.h"

#include <QTest>
#include <QTimer>

using namespace cardora;
using namespace cardora::test;

namespace {
constexpr quint32 chord = keys::ControlMask | keys::Mod1Mask;
// Extra bits are added to the chord, never taken away: chordEvent(keys::LockMask) is Ctrl+Alt+A
// with caps lock on.
KeyEvent chordEvent(quint32 extra = 0)
{
    return {keys::physicalAKeyCode, chord | extra};
}
} // namespace

class HotkeyManagerTest : public QObject {
    Q_OBJECT
private slots:
    void chordMatching_data()
    {
        QTest::addColumn<quint32>("keyCode");
        QTest::addColumn<quint32>("modifiers");
        QTest::addColumn<bool>("matches");
        const quint32 a = keys::physicalAKeyCode;
        // Lock states and the 0x80 bit must not stop the chord from matching, or the hotkey would
        // die whenever num lock is on. Shift or super makes it a different shortcut, so those rows
        // expect false, as do the rows with half the chord.
        QTest::newRow("ctrl+alt+a") << a << chord << true;
        QTest::newRow("caps lock on") << a << (chord | keys::LockMask) << true;
        QTest::newRow("num lock on") << a << (chord | keys::Mod2Mask) << true;
        QTest::newRow("both locks") << a << (chord | keys::LockMask | keys::Mod2Mask) << true;
        QTest::newRow("mod5 ignored") << a << (chord | 0x80u) << true;
        QTest::newRow("with shift") << a << (chord | keys::ShiftMask) << false;
        QTest::newRow("with super") << a << (chord | keys::Mod4Mask) << false;
        QTest::newRow("alt missing") << a << keys::ControlMask << false;
        QTest::newRow("ctrl missing") << a << keys::Mod1Mask << false;
        QTest::newRow("other key") << a + 1 << chord << false;
    }

    void chordMatching()
    {
        QFETCH(quint32, keyCode);
        QFETCH(quint32, modifiers);
        QFETCH(bool, matches);
        QCOMPARE(HotkeyManager::matchesChord({keyCode, modifiers}), matches);
    }

    void chordIsSwallowedAndHandlerRunsLater()
    {
        FakeKeyboardTapControl taps;
        FakeAlerts alerts;
        HotkeyManager manager(taps.factory(), alerts);
        int calls = 0;
        QVERIFY(manager.registerHotkey([&] { ++calls; }));
        QVERIFY(taps.last);

        LogCapture log;
        // Ctrl+A without Alt has to pass through to the focused application, so press() returns
        // false and no trigger line is logged.
        QVERIFY(!taps.last->press({keys::physicalAKeyCode, keys::ControlMask}));
        QVERIFY(taps.last->press(chordEvent(keys::LockMask)));
        QCOMPARE(calls, 0); // queued, never inside the tap
        QCOMPARE(log.lines(), QStringList{"⌨️ HOTKEY TRIGGERED: Ctrl+Alt+A detected!"});
        QVERIFY(taps.last->press(chordEvent())); // auto-repeat: one call each
        QTRY_COMPARE_WITH_TIMEOUT(calls, 2, waitLimitMs);

        // A handler removed between the key press and the queued call is not run.
        QVERIFY(taps.last->press(chordEvent()));
        manager.unregisterHotkey();
        // Lets the call queued by the third press come up, so that a count still at 2 means it was
        // dropped and not merely late.
        QVERIFY(queuedCallsHaveRun());
        QCOMPARE(calls, 2);
    }

    void chordIsTheKeyCodeTheTapReports()
    {
        FakeKeyboardTapControl taps;
        taps.keyCode = 24; // the A position on a server with other key codes
        FakeAlerts alerts;
        HotkeyManager manager(taps.factory(), alerts);
        int calls = 0;
        QVERIFY(manager.registerHotkey([&] { ++calls; }));
        // The tap reports 24 as its key code, so the usual code is now just another key and must
        // not be swallowed, even with the right modifiers.
        QVERIFY(!taps.last->press(chordEvent()));
        QVERIFY(taps.last->press({24, chord}));
        QTRY_COMPARE_WITH_TIMEOUT(calls, 1, waitLimitMs);
    }

    void failedRegistrationAlertsOncePerEpisode()
    {
        FakeKeyboardTapControl taps;
        taps.refuse = true;
        FakeAlerts alerts;
        LogCapture log;
        HotkeyManager manager(taps.factory(), alerts);
        // Three failures in a row form one episode: each is logged, giving 3 lines, but together
        // they raise a single alert.
        for (int retry = 0; retry < 3; ++retry)
            QVERIFY(!manager.registerHotkey([] {}));
        QCOMPARE(log.count("❌ Failed to create event tap!"), 3);
        QCOMPARE(log.count("2. Another instance is already running (MOST COMMON)"), 3);
        QVERIFY(alerts.shown.isEmpty()); // shown later, never inside the call
        QTRY_COMPARE_WITH_TIMEOUT(alerts.shown.size(), 1, waitLimitMs);
        // The wait above ends at the first alert; running the rest of the queue would bring out a
        // second or third one before the count is checked again.
        QVERIFY(queuedCallsHaveRun());
        QCOMPARE(alerts.shown.size(), 1);
        const Alert alert = alerts.shown.first();
        QCOMPARE(alert.messageText, "Failed to Register Hotkey");
        QCOMPARE(alert.informativeText, texts::hotkeyRegistrationFailedInformative);
        QVERIFY(alert.informativeText.contains("Ctrl+Alt+A"));
        QCOMPARE(alert.style, Alert::Style::Critical);
        QVERIFY(alert.buttons.isEmpty());
        QVERIFY(!manager.eventTap());

        // A success ends the episode; the next failure alerts again.
        taps.refuse = false;
        QVERIFY(manager.registerHotkey([] {}));
        taps.refuse = true;
        QVERIFY(!manager.registerHotkey([] {}));
        QTRY_COMPARE_WITH_TIMEOUT(alerts.count("Failed to Register Hotkey"), 2, waitLimitMs);
    }

    void tapThatStaysOffWarnsOnceAndIsReplacedOnRetry()
    {
        FakeKeyboardTapControl taps;
        // The tap gets created but reports itself as off, which differs from a refusal:
        // registerHotkey() still returns false, yet eventTap() is set.
        taps.comesUpEnabled = false;
        FakeAlerts alerts;
        LogCapture log;
        HotkeyManager manager(taps.factory(), alerts);
        QVERIFY(!manager.registerHotkey([] {}));
        QVERIFY(log.contains("⚠️ WARNING: Event tap created but NOT enabled!"));
        QVERIFY(manager.eventTap()); // stays installed
        QVERIFY(!manager.registerHotkey([] {}));
        QCOMPARE(taps.created, 2);
        QCOMPARE(taps.invalidations, 1); // the earlier tap is removed, not left beside the new one
        QTRY_COMPARE_WITH_TIMEOUT(alerts.shown.size(), 1, waitLimitMs);
        QVERIFY(queuedCallsHaveRun());
        QCOMPARE(alerts.count("Hotkey Registration Warning"), 1);
        QCOMPARE(alerts.shown.first().buttons, QStringList{"OK"});
        QCOMPARE(alerts.shown.first().style, Alert::Style::Warning);
        QVERIFY(!manager.monitoringTimer()); // no watchdog for a tap that is off
    }

    void watchdogRevivesTheTapAndAlertsOnceWhenItCannot()
    {
        FakeKeyboardTapControl taps;
        FakeAlerts alerts;
        LogCapture log;
        HotkeyManager manager(taps.factory(), alerts);
        // Shortens the delay before the tap is verified, so the monitoring timer appears soon. The
        // timer's own interval stays at 10000 ms, which is why the checks below are called by
        // hand.
        manager.setVerificationDelay(10);
        QVERIFY(manager.registerHotkey([] {}));
        QVERIFY(log.contains("✅ Hotkey Ctrl+Alt+A is now active"));
        QTRY_VERIFY_WITH_TIMEOUT(manager.monitoringTimer(), waitLimitMs);
        QCOMPARE(manager.monitoringTimer()->interval(), 10000);
        QVERIFY(manager.monitoringTimer()->isActive());
        QVERIFY(log.contains("✅ Event tap monitoring started (checks every 10 seconds)"));

        manager.checkEventTapStatus(); // enabled: at most the sampled line
        QVERIFY(!log.contains("INACTIVE"));

        // Simulates a tap switched off from outside. The check logs the warning at once, but the
        // outcome of re-enabling it comes later, hence the QTRY wait.
        taps.last->enabled = false;
        manager.checkEventTapStatus();
        QVERIFY(log.contains("⚠️ WARNING: Event tap became INACTIVE! Attempting to re-enable..."));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("✅ Event tap re-enabled successfully"), waitLimitMs);
        QVERIFY(taps.last->isEnabled());

        taps.canBeEnabled = false;
        // Two failed revivals in a row must share one alert. The log is cleared in each round so
        // that the second wait can't be satisfied by the first round's line.
        for (int check = 0; check < 2; ++check) {
            taps.last->enabled = false;
            log.clear();
            manager.checkEventTapStatus();
            QTRY_VERIFY_WITH_TIMEOUT(log.contains("❌ CRITICAL: Event tap cannot be re-enabled!"), waitLimitMs);
        }
        QCOMPARE(alerts.count("Hotkey Stopped Working"), 1);
        QCOMPARE(alerts.shown.last().informativeText, texts::hotkeyStoppedWorkingInformative);

        // Once revived, a later breakdown is a new episode.
        taps.canBeEnabled = true;
        // The tap is still off from the loop, so this check has something to revive, and its
        // success closes the episode. The breakdown after it then brings the alert count from 1 to
        // 2.
        manager.checkEventTapStatus();
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("✅ Event tap re-enabled successfully"), waitLimitMs);
        taps.canBeEnabled = false;
        taps.last->enabled = false;
        manager.checkEventTapStatus();
        QTRY_COMPARE_WITH_TIMEOUT(alerts.count("Hotkey Stopped Working"), 2, waitLimitMs);
        QVERIFY(manager.monitoringTimer()->isActive());
    }

    void unregisterCleansUpAndCanRepeat()
    {
        FakeKeyboardTapControl taps;
        FakeAlerts alerts;
        HotkeyManager manager(taps.factory(), alerts);
        LogCapture log;
        // Nothing is registered yet: unregistering must be harmless, and both calls log their full
        // pair of lines.
        manager.unregisterHotkey();
        manager.unregisterHotkey();
        QCOMPARE(log.count("🧹 Unregistering hotkey..."), 2);
        QCOMPARE(log.count("✅ Hotkey unregistered and cleaned up"), 2);

        QVERIFY(manager.registerHotkey([] {}));
        // The timer starts some time after registration; waiting for it makes sure that
        // unregisterHotkey() has a running timer to remove, along with the tap and the handler.
        QTRY_VERIFY_WITH_TIMEOUT(manager.monitoringTimer(), waitLimitMs);
        manager.unregisterHotkey();
        QVERIFY(!manager.eventTap());
        QVERIFY(!manager.hasHandler());
        QVERIFY(!manager.monitoringTimer());
        QCOMPARE(taps.invalidations, 1);

        log.clear();
        // A check that comes after the teardown logs one line and stops there, without trying to
        // revive a tap that is gone.
        manager.checkEventTapStatus();
        QCOMPARE(log.lines(), QStringList{"⚠️ Event tap check: eventTap is nil"});
    }
};

CARDORA_TEST(HotkeyManagerTest)
#include "HotkeyManagerTest.moc"
