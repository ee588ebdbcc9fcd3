/*
 * Launches an AppDelegate through AppFixture and compares the fixture's journal of calls with the
 * expected order. The single instance tests share a lock path between fixtures, or have this same
 * program started again as a child that holds the lock. What launch and quit put off runs only
 * once the event loop turns, so the tests check the immediate calls first and then wait for the
 * later ones. For calls that must not come, a later timer marks the point where they would have
 * shown up.
 */
#include "AppFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "app/AppCoordinator.h"
#include "app/SettingsPage.h"
#include "app/SingleInstanceLock.h"

#include <QProcess>
#include <QTest>

#include <iostream>

using namespace cardora;
using namespace cardora::test;

namespace {
// A process that holds the lock named by its argument until it is killed.
int holdLock(const QStringList& args)
{
    static SingleInstanceLock lock(args.value(0));
    // A failed child prints nothing and exits with 3, so the parent's wait for output ends and
    // startLockHolder returns null.
    if (!lock.tryAcquire())
        return 3;
    // std::endl flushes. Standard output is a pipe here, and an unflushed line would stay in the
    // child's buffer while the parent waits for it.
    std::cout << "locked" << std::endl;
    // Nothing here quits the event loop, so the process stays alive with the lock held until the
    // parent kills it.
    return QCoreApplication::exec();
}

// Starts the lock holder and waits until it holds the lock.
std::unique_ptr<QProcess> startLockHolder(const QString& path)
{
    // The caller owns the process. Destroying a QProcess kills a child that still runs, so a test
    // that fails early leaves no lock holder behind.
    auto process = std::make_unique<QProcess>();
    // Runs this test program again. The name after --child must match the one registered with
    // CARDORA_TEST_CHILD below, and the path arrives as args.value(0) in holdLock.
    process->start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), QStringLiteral("holdLock"), path});
    if (!process->waitForStarted(waitLimitMs))
        return nullptr;
    // Output may arrive in pieces, so this waits for a whole line. The line is left unread for the
    // caller to check. The time limit applies to each wait, not to their sum.
    while (!process->canReadLine()) {
        if (!process->waitForReadyRead(waitLimitMs))
            return nullptr;
    }
    return process;
}
} // namespace

CARDORA_TEST_CHILD(holdLock, holdLock)

class LaunchTest : public QObject {
    Q_OBJECT
private slots:
    void launchRunsItsStepsInOrder()
    {
        AppFixture f;
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();

        // The whole journal is compared, so an additional, missing or swapped step fails the test.
        // A step added to the launch that writes to the journal has to be added here at its place.
        const QStringList expected{
            QStringLiteral("updater.create"),
            QStringLiteral("analytics.setUp"),
            QStringLiteral("coordinator.shared"),
            QStringLiteral("statusItem.image 18x18"),
            QStringLiteral("statusItem.menu"),
            QStringLiteral("accessibility.requestTrust"),
            QStringLiteral("accessibility.isTrusted"),
            QStringLiteral("warmUp"),
        };
        QCOMPARE(f.journal, expected);
        QCOMPARE(delegate.appCoordinator(), &f.coordinator);
        // The updater reports to the delegate made with it.
        QVERIFY(f.updater);
        // The delegate is compared by address: the updater must have been given the very object
        // that the AppDelegate hands out.
        QCOMPARE(f.updater->delegate, delegate.updaterDelegate());
        QVERIFY(!delegate.updaterDelegate()->isCheckingForUpdates);
        QVERIFY(f.modalAlerts.isEmpty());
    }

    void secondInstanceShowsTheAlertAndQuitsWithoutStartingAnything()
    {
        AppFixture first;
        first.completeOnboarding();
        first.launch();

        // Both fixtures live in one process, so the lock must refuse a second holder even when the
        // process id is the same.
        AppFixture second;
        second.lockPath = first.lockPath;
        AppDelegate& refused = second.launch();

        // The alert is the only entry: no launch step ran before the refusal, and "terminate" is
        // not there yet because the alert is still open.
        QCOMPARE(second.journal, QStringList{QStringLiteral("modalAlert Cardora Already Running")});
        QCOMPARE(second.modalAlerts.size(), 1);
        const Alert& alert = second.modalAlerts.first();
        QCOMPARE(alert.informativeText,
                 QStringLiteral("Another instance of Cardora is already running. Please quit the existing instance first."));
        QCOMPARE(alert.style, Alert::Style::Warning);
        QCOMPARE(alert.buttons, QStringList{QStringLiteral("Quit This Instance")});
        QVERIFY(!refused.statusItem());
        QVERIFY(!refused.updaterController());
        QVERIFY(!refused.updaterDelegate());
        QVERIFY(!refused.appCoordinator());

        // It quits only once the user has read the alert.
        second.dismissModal();
        QCOMPARE(second.journal.last(), QStringLiteral("terminate"));

        // The first copy still holds the lock: a third is refused as well.
        AppFixture third;
        // The refused second instance must not have released or removed the first one's lock on
        // its way out. If it had, this launch would succeed and show no alert.
        third.lockPath = first.lockPath;
        third.launch();
        QCOMPARE(third.modalAlerts.size(), 1);
        QVERIFY(first.delegate->statusItem());
    }

    void lockOfAnotherLiveProcessRefusesAndACrashedOnesLockIsTakenOver()
    {
        AppFixture f;
        const auto holder = startLockHolder(f.lockPath);
        QVERIFY(holder);
        // Seeing this line proves that the child has the lock before this process tries for it;
        // otherwise the two would race.
        QCOMPARE(holder->readLine().trimmed(), QByteArray("locked"));

        SingleInstanceLock lock(f.lockPath);
        QVERIFY(!lock.tryAcquire());
        // The id comes from the lock held by the other process, so it has to be the child's and
        // not that of this test.
        QCOMPARE(lock.holderProcessId(), holder->processId());

        // The holder crashes: its lock file stays behind but counts no more.
        holder->kill();
        // kill() only sends the signal. The holder must really be gone before the launch, or its
        // lock would still count as that of a live process.
        QVERIFY(holder->waitForFinished(waitLimitMs));
        // Shows that the launch below has to take over a leftover file and does not simply find
        // the path free.
        QVERIFY(QFile::exists(f.lockPath));
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();
        QVERIFY(f.modalAlerts.isEmpty());
        QVERIFY(delegate.statusItem());
    }

    void onboardingDecision_data()
    {
        // The first two columns keep a missing key apart from a key stored as false. Both lead to
        // onboarding, but by different input.
        QTest::addColumn<bool>("keyExists");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("storedPath"); // empty: none stored
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("shows");

        // Must equal the path the fixture's app reports as its own, since the "completed here" row
        // expects no onboarding.
        const QString here = QStringLiteral("/opt/cardora/cardora");
        QTest::newRow("first launch") << false << false << QString() << true << true;
        QTest::newRow("completed here, trusted") << true << true << here << true << false;
        QTest::newRow("completed here, permission missing") << true << true << here << false << true;
        // The permission is granted and the key is true, so the differing path alone brings the
        // onboarding back.
        QTest::newRow("completed at another path") << true << true << QStringLiteral("/home/u/old/cardora") << true << true;
        // Without a stored path there is nothing to compare, so only the permission decides:
        // trusted shows nothing, untrusted in the next row shows the onboarding.
        QTest::newRow("skipped: no path stored, trusted") << true << true << QString() << true << false;
        QTest::newRow("skipped: no path stored, untrusted") << true << true << QString() << false << true;
        QTest::newRow("key false") << true << false << here << true << true;
    }

    void onboardingDecision()
    {
        QFETCH(bool, keyExists);
        QFETCH(bool, completed);
        QFETCH(QString, storedPath);
        QFETCH(bool, trusted);
        QFETCH(bool, shows);

        AppFixture f;
        // The key is written only when the row says so. Writing false for the first launch would
        // test the "key false" row twice.
        if (keyExists)
            f.defaults->set(QStringLiteral("hasCompletedOnboarding"), completed);
        if (!storedPath.isEmpty())
            f.defaults->set(QStringLiteral("onboardingCompletedBundlePath"), storedPath);
        // Version and build differ from the running ones: they play no part.
        f.defaults->set(QStringLiteral("onboardingCompletedVersion"), QStringLiteral("0.1"));
        f.defaults->set(QStringLiteral("onboardingCompletedBuild"), QStringLiteral("1"));
        // Has to be set before launch(), which asks for the trust state while it runs.
        f.accessibility.trusted = trusted;
        f.launch();

        // The warm-up is the last launch step: a barrier for "nothing shown".
        const QStringList expected{QStringLiteral("settings.create"), QStringLiteral("settings.show onboarding=true"),
                                   QStringLiteral("settings.enableOnboardingMode")};
        if (shows) {
            // The settings calls come from a timer after launch() has returned, so the comparison
            // is repeated while the event loop runs.
            QTRY_COMPARE_WITH_TIMEOUT(f.journalFrom(QStringLiteral("settings.")), expected, waitLimitMs);
            QCOMPARE(f.journal.indexOf(QStringLiteral("warmUp")) < f.journal.indexOf(QStringLiteral("settings.create")), true);
        } else {
            // The onboarding would come 20 ms after launch; a later timer is the barrier.
            bool barrier = false;
            QTimer::singleShot(200, [&barrier] { barrier = true; });
            QTRY_VERIFY_WITH_TIMEOUT(barrier, waitLimitMs);
            QVERIFY(f.journalFrom(QStringLiteral("settings.")).isEmpty());
        }
    }

    void onboardingIsDroppedWhenTheDelegateIsGoneFirst()
    {
        AppFixture f;
        // completeOnboarding() is left out on purpose, so this launch has an onboarding pending.
        f.launch();
        // Destroyed before the test turns the event loop again. The pending call must then find no
        // delegate and do nothing.
        f.delegate.reset();
        bool barrier = false;
        QTimer::singleShot(200, [&barrier] { barrier = true; });
        QTRY_VERIFY_WITH_TIMEOUT(barrier, waitLimitMs);
        QVERIFY(f.journalFrom(QStringLiteral("settings.")).isEmpty());
    }

    void presentSettingsReusesOneControllerAndOrdersModeBeforePage_data()
    {
        QTest::addColumn<QString>("category"); // empty: none
        QTest::addColumn<bool>("onboarding");
        QTest::addColumn<QStringList>("calls");

        // Asking for the onboarding page gives the same calls as asking for no page: the mode
        // already leads there, so no select follows.
        QTest::newRow("onboarding page in onboarding mode")
            << settingsPage::onboarding << true
            << QStringList{QStringLiteral("settings.show onboarding=true"), QStringLiteral("settings.enableOnboardingMode")};
        QTest::newRow("no page in onboarding mode")
            << QString() << true
            << QStringList{QStringLiteral("settings.show onboarding=true"), QStringLiteral("settings.enableOnboardingMode")};
        // The page is selected after the mode is set, for both modes. The row order of the calls
        // is part of what is checked.
        QTest::newRow("another page in onboarding mode")
            << settingsPage::account << true
            << QStringList{QStringLiteral("settings.show onboarding=true"), QStringLiteral("settings.enableOnboardingMode"),
                           QStringLiteral("settings.select Account")};
        QTest::newRow("deck configuration, normal mode")
            << settingsPage::deckConfiguration << false
            << QStringList{QStringLiteral("settings.show onboarding=false"),
                           QStringLiteral("settings.disableOnboardingModeIfNeeded"),
                           QStringLiteral("settings.select Deck Configuration")};
        QTest::newRow("no page, normal mode")
            << QString() << false
            << QStringList{QStringLiteral("settings.show onboarding=false"),
                           QStringLiteral("settings.disableOnboardingModeIfNeeded")};
    }

    void presentSettingsReusesOneControllerAndOrdersModeBeforePage()
    {
        QFETCH(QString, category);
        QFETCH(bool, onboarding);
        QFETCH(QStringList, calls);

        AppFixture f;
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();
        // An empty column becomes no page at all, so presentSettings() never gets an empty page
        // name.
        const std::optional<QString> page = category.isEmpty() ? std::nullopt : std::optional<QString>(category);
        // The first round creates the controller, and the second must make the same calls without
        // "settings.create". The journal is cleared each time so that the rounds compare
        // separately.
        for (int round = 0; round < 2; ++round) {
            f.journal.clear();
            delegate.presentSettings(page, onboarding);
            QStringList expected = calls;
            if (round == 0)
                expected.prepend(QStringLiteral("settings.create"));
            QCOMPARE(f.journal, expected);
        }
    }

    void cleanupRemovesTheTrayItemAtOnceAndReleasesTheHotkeyLater()
    {
        AppFixture f;
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();
        f.journal.clear();
        delegate.applicationWillTerminate();
        // Checked before the event loop turns again: the tray item must be gone when
        // applicationWillTerminate() returns.
        QCOMPARE(f.journal, QStringList{QStringLiteral("statusItem.remove")});
        // The hotkey is released in a later turn of the event loop. The parentheses around the
        // list keep its comma from splitting the macro's arguments.
        QTRY_COMPARE_WITH_TIMEOUT(f.journal, (QStringList{QStringLiteral("statusItem.remove"),
                                             QStringLiteral("coordinator.unregisterHotkeyAndHideOverlay")}), waitLimitMs);
    }
};

CARDORA_TEST(LaunchTest)
#include "LaunchTest.moc"
