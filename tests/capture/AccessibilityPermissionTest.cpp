/*
 * Checks that the permission monitor asks for the accessibility state until it is granted, runs
 * its closure once and then stops itself, and that the permission prompt makes its request and
 * logs the answer later. Each test sets the fake's trusted flag, drives the monitor or the
 * checker, and reads the outcome from the fake's counters and the captured log. The monitors run
 * on real timers. What should happen is therefore awaited up to waitLimitMs, and what should not
 * happen is checked only after ticks or queued calls have had their chance.
 */
#include "FakeAccessibility.h"
#include "LogCapture.h"
#include "QueuedBarrier.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "capture/AccessibilityChecker.h"
#include "capture/AccessibilityPermissionMonitor.h"

#include <QTest>
#include <QTimer>

using namespace cardora;
using namespace cardora::test;

namespace {
constexpr double tick = 0.02; // seconds; the shell polls every 1.0
} // namespace

class AccessibilityPermissionTest : public QObject {
    Q_OBJECT
private slots:
    void grantedAtStartFiresOnceAfterStartReturns()
    {
        FakeAccessibility accessibility;
        LogCapture log;
        AccessibilityPermissionMonitor monitor(1.0, accessibility);
        int fired = 0;
        monitor.startMonitoring([&] { ++fired; });

        QCOMPARE(fired, 0); // not before startMonitoring returns
        QVERIFY(log.contains("👀 Accessibility monitor started (interval: 1.0s)"));
        QVERIFY(log.contains("✅ Accessibility permission detected by monitor"));
        // The check during the start has already found the permission, but the closure needs the
        // event loop to run, so it is awaited.
        QTRY_COMPARE_WITH_TIMEOUT(fired, 1, waitLimitMs);
        QVERIFY(!monitor.isMonitoring());
        QVERIFY(!monitor.timer());
        QVERIFY(log.contains("🛑 Accessibility monitor stopped"));
        // The immediate check was enough: the monitor stopped before its 1.0 s interval could
        // bring a second query.
        QCOMPARE(accessibility.trustQueries, 1);
    }

    void pollsUntilGrantedAndSecondStartOnlySwapsTheClosure()
    {
        FakeAccessibility accessibility;
        accessibility.trusted = false;
        LogCapture log;
        AccessibilityPermissionMonitor monitor(tick, accessibility);
        int first = 0;
        int second = 0;
        monitor.startMonitoring([&] { ++first; });
        QVERIFY(monitor.isMonitoring());
        QTimer* timer = monitor.timer();
        QVERIFY(timer && timer->isActive());
        // 0.02 s times 1000 gives a timer interval of 20 ms.
        QCOMPARE(timer->interval(), 20);
        QCOMPARE(accessibility.trustQueries, 1); // the immediate check

        // The same timer and a single start line show that the running cycle goes on. The earlier
        // closure is dropped, so first is still 0 after the grant.
        monitor.startMonitoring([&] { ++second; });
        QCOMPARE(monitor.timer(), timer);
        QCOMPARE(log.count("👀 Accessibility monitor started"), 1);

        QTRY_VERIFY_WITH_TIMEOUT(accessibility.trustQueries >= 2, waitLimitMs); // the timer polls
        QCOMPARE(log.count("detected by monitor"), 0);
        accessibility.trusted = true;
        QTRY_COMPARE_WITH_TIMEOUT(second, 1, waitLimitMs);
        QCOMPARE(first, 0);
        QVERIFY(!monitor.isMonitoring());
        // Taken after the closure ran, so a timer still polling would push the count past this
        // value.
        const int queries = accessibility.trustQueries;
        QVERIFY(timerTicksHavePassed(20, 10)); // ticks would have come by now
        QCOMPARE(second, 1);
        QCOMPARE(accessibility.trustQueries, queries);

        // A new start begins a fresh cycle.
        accessibility.trusted = false;
        monitor.startMonitoring([] {});
        QVERIFY(monitor.isMonitoring());
        QVERIFY(monitor.timer() && monitor.timer()->isActive());
        monitor.stopMonitoring();
    }

    void stopForgetsTheClosureAndLogsEvenWhenIdle()
    {
        FakeAccessibility accessibility;
        accessibility.trusted = false;
        LogCapture log;
        AccessibilityPermissionMonitor monitor(1.0, accessibility);
        monitor.stopMonitoring();
        QCOMPARE(log.count("🛑 Accessibility monitor stopped"), 1);

        int fired = 0;
        monitor.startMonitoring([&] { ++fired; });
        monitor.stopMonitoring();
        accessibility.trusted = true;
        // Trust is granted by now, so only the forgotten closure keeps fired at 0.
        monitor.checkPermission(); // a late poll finds no closure to run
        // A closure is delivered after the check returns, so fired means nothing until queued
        // calls have run.
        QVERIFY(queuedCallsHaveRun());
        QCOMPARE(fired, 0);
    }

    void destroyingAMonitorStopsIt()
    {
        FakeAccessibility accessibility;
        accessibility.trusted = false;
        int fired = 0;
        {
            // The inner scope destroys the monitor while its timer is active; the fake outlives it
            // and can still count queries.
            AccessibilityPermissionMonitor monitor(tick, accessibility);
            monitor.startMonitoring([&] { ++fired; });
        }
        accessibility.trusted = true;
        const int queries = accessibility.trustQueries;
        QVERIFY(timerTicksHavePassed(20, 10)); // ticks would have come by now
        QCOMPARE(accessibility.trustQueries, queries);
        QCOMPARE(fired, 0);
    }

    void promptLogsTheAnswerLater_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("line");
        QTest::newRow("trusted") << true << "✅ App already has Accessibility permissions";
        QTest::newRow("not trusted")
            << false << "⚠️ Accessibility permission prompt shown - user needs to log in to an X11 session";
    }

    void promptLogsTheAnswerLater()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, line);
        FakeAccessibility accessibility;
        accessibility.trusted = trusted;
        LogCapture log;
        AccessibilityChecker::requestPermissionPrompt(accessibility);
        // The call returns before any request is made.
        QCOMPARE(accessibility.trustRequests, 0);
        // Comparing the whole list also rules out any second log line.
        QTRY_COMPARE_WITH_TIMEOUT(log.lines(), QStringList{line}, waitLimitMs);
        QCOMPARE(accessibility.trustRequests, 1);
    }
};

CARDORA_TEST(AccessibilityPermissionTest)
#include "AccessibilityPermissionTest.moc"
