/*
 * Starts the coordinator under controlled conditions and checks three strands of its start-up: the
 * order of the first steps, the Anki status and deck list, and the hot key's registration,
 * checking and retrying. Conditions such as Anki's answers, a refused hot key or a missing
 * permission are set on the rig before start(), because start() acts on them at once. What comes
 * later, such as network answers and periodic checks, is awaited with QTRY macros, whose limit is
 * an upper bound and not a fixed delay. Log lines and alerts serve as the record of what happened.
 */
#include "CoordinatorRig.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "capture/AccessibilityPermissionMonitor.h"
#include "capture/HotkeyManager.h"

#include <QSignalSpy>
#include <QTcpServer>

using namespace cardora;
using namespace cardora::test;

namespace {
// Returns the wanted prefixes in the order the log shows them, once per matching line. Comparing
// the result with the wanted list therefore checks order, presence and absence of repeats
// together: lines "b1", "a1", "b2" with wanted a, b give b, a, b.
QStringList linesMatching(const QStringList& lines, const QStringList& wanted)
{
    QStringList found;
    for (const QString& line : lines) {
        for (const QString& w : wanted) {
            if (line.startsWith(w))
                found.append(w);
        }
    }
    return found;
}

// AnkiConnect wraps each answer in an object with result and error; a null error marks success.
StubResponse ankiResult(const QJsonValue& result)
{
    return StubResponse::json(QJsonObject{{"result", result}, {"error", QJsonValue::Null}});
}

// The failing counterpart: the result is null and the message stands in error, so the client has
// to read the body to learn that the request failed.
StubResponse ankiError(const QString& error)
{
    return StubResponse::json(QJsonObject{{"result", QJsonValue::Null}, {"error", error}});
}
} // namespace

class CoordinatorStartupTest : public QObject {
    Q_OBJECT
private slots:
    void startUpRunsInOrderAndConnects()
    {
        CoordinatorRig rig;
        rig.anki.addDeck(QStringLiteral("Languages::German"));
        AppCoordinator& coordinator = rig.start();
        // Connecting the spy after start() still works, because Anki's answers are handled later,
        // when the QTRY macros below run the event loop.
        QSignalSpy status(&coordinator, &AppCoordinator::ankiStatusChanged);

        // No waiting here: these steps must be finished when start() returns.
        QCOMPARE(linesMatching(rig.log.lines(),
                               {"🎯 Initializing App Coordinator...", "✅ Overlay window pre-created",
                                "📝 TextCaptureService initialized", "✅ Services initialized",
                                "✅ App has Accessibility permissions", "✅ Hotkeys registered"}),
                 (QStringList{"🎯 Initializing App Coordinator...", "✅ Overlay window pre-created",
                              "📝 TextCaptureService initialized", "✅ Services initialized",
                              "✅ App has Accessibility permissions", "✅ Hotkeys registered"}));
        // The editor exists, hidden; nothing is known of Anki yet.
        QVERIFY(coordinator.overlayWindow());
        QVERIFY(!coordinator.overlayWindow()->isVisible());
        QVERIFY(!coordinator.isOverlayVisible());
        QCOMPARE(coordinator.ankiStatus(), AppCoordinator::checking);
        QVERIFY(coordinator.availableDecks().isEmpty());
        QVERIFY(!coordinator.currentGenerationCardType());
        // One tap stands for one registration of the hot key with the system; a second would mean
        // it had been registered twice.
        QCOMPARE(rig.taps.created, 1);

        QTRY_COMPARE_WITH_TIMEOUT(coordinator.availableDecks(),
                                  (QStringList{"Default", "Languages::German"}), waitLimitMs);
        QCOMPARE(coordinator.ankiStatus(), AppCoordinator::connected);
        QVERIFY(!status.isEmpty());
        // The version request comes first as the test for a running Anki, then the names for the
        // list, then the ids. The exact comparison also rules out repeated requests.
        QTRY_COMPARE_WITH_TIMEOUT(rig.anki.actions(), (QStringList{"version", "deckNames", "deckNamesAndIds"}), waitLimitMs);
        // The ids reach the preferences' deck-name table.
        const auto deckIds = [&] {
            // Reads the cache file anew on each poll, because the ids are expected on disk and not
            // just in memory. A file or table that is not there yet counts as empty, so the wait
            // simply goes on.
            const auto cache = rig.preferences->load<PreferencesManager::CacheData>(rig.preferences->cacheFileURL());
            return cache && cache->deckNameToIdCache ? *cache->deckNameToIdCache : QMap<QString, qint64>();
        };
        QTRY_VERIFY_WITH_TIMEOUT(deckIds().contains(QStringLiteral("Languages::German")), waitLimitMs);
    }

    void ankiStatusAndDeckListByAnswer_data()
    {
        // The answers are used up in request order: version, deckNames, deckNamesAndIds. A row may
        // stop early, and later requests then get the stub's normal answers.
        QTest::addColumn<QList<StubResponse>>("answers");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("decks");
        // Anki answered the version request, so it counts as connected even though the names
        // failed; the list falls back to Default so that a card can still be given a deck.
        QTest::newRow("deckNames fails") << QList<StubResponse>{ankiResult(6), ankiError("collection is not open")}
                                         << AppCoordinator::connected << QStringList{"Default"};
        // The ids are a separate step: their failure must not discard the names already received.
        QTest::newRow("deckNamesAndIds fails")
            << QList<StubResponse>{ankiResult(6), ankiResult(QJsonArray{"Default", "Spanish"}), ankiError("busy")}
            << AppCoordinator::connected << QStringList{"Default", "Spanish"};
        // An empty answer is a valid one and not a failure, so the list stays empty and Default is
        // not put in.
        QTest::newRow("empty collection") << QList<StubResponse>{ankiResult(6), ankiResult(QJsonArray{})}
                                          << AppCoordinator::connected << QStringList{};
    }
    void ankiStatusAndDeckListByAnswer()
    {
        QFETCH(QList<StubResponse>, answers);
        QFETCH(QString, status);
        QFETCH(QStringList, decks);
        CoordinatorRig rig;
        for (const StubResponse& answer : answers)
            rig.anki.server().enqueue("POST", QStringLiteral("/"), answer);
        AppCoordinator& coordinator = rig.start();
        QSignalSpy deckChanges(&coordinator, &AppCoordinator::availableDecksChanged);
        QTRY_COMPARE_WITH_TIMEOUT(coordinator.ankiStatus(), status, waitLimitMs);
        // Waits for the signal and not for the list, which in the empty row looks the same before
        // and after. The signal has to be sent in that case too.
        QTRY_COMPARE_WITH_TIMEOUT(deckChanges.size(), 1, waitLimitMs);
        QCOMPARE(coordinator.availableDecks(), decks);
    }

    void ankiNotRunningKeepsTheDeckListAndTheEditorGetsDefault()
    {
        CoordinatorRig rig;
        // Listening without a port number lets the system pick a free one. The number is read
        // before close(), which leaves an address where connections are refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        rig.ankiUrl = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
        closed.close();
        AppCoordinator& coordinator = rig.start();
        QTRY_COMPARE_WITH_TIMEOUT(coordinator.ankiStatus(), AppCoordinator::ankiNotRunning, waitLimitMs);
        // Unlike a failing deckNames, an Anki that is not running puts nothing in the list; the
        // fallback to Default is made by the editor when a card is shown.
        QVERIFY(coordinator.availableDecks().isEmpty());
        QVERIFY(rig.showCard(QStringLiteral("x")));
        QCOMPARE(rig.coordinator->overlayWindow()->selectedDeck(), QStringLiteral("Default"));
    }

    void registeredHotkeyIsValidatedAndCheckedPeriodically()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.start();
        QVERIFY(coordinator.hotkeyRegistered());
        QVERIFY(coordinator.hotkeyValidationScheduled());
        QTRY_VERIFY_WITH_TIMEOUT(rig.log.contains(QStringLiteral("✅ Hotkey validation: Ctrl+Alt+A is ACTIVE")), waitLimitMs);

        // The system turns the tap off: every periodic check notices and asks
        // the manager to revive it; the hot key is not registered again.
        rig.taps.canBeEnabled = false;
        rig.taps.last->enabled = false;
        // At least three reports show that the check repeats and does not stop after its first
        // finding.
        QTRY_VERIFY_WITH_TIMEOUT(rig.log.count(QStringLiteral("❌ CRITICAL: Periodic check found hotkey is INACTIVE!")) >= 3, waitLimitMs);
        QCOMPARE(rig.taps.created, 1);
        QCOMPARE(rig.log.count(QStringLiteral("🔁 Retrying hotkey registration...")), 0);
        // One alert for the whole episode, however many checks find it off.
        QTRY_COMPARE_WITH_TIMEOUT(rig.alerts.count(QStringLiteral("Hotkey Stopped Working")), 1, waitLimitMs);
        // Lets two more checks go by after the alert, so that a repeated alert would have had time
        // to appear.
        QTRY_VERIFY_WITH_TIMEOUT(rig.log.count(QStringLiteral("❌ CRITICAL: Periodic check found hotkey is INACTIVE!")) >= 5, waitLimitMs);
        QCOMPARE(rig.alerts.count(QStringLiteral("Hotkey Stopped Working")), 1);
    }

    void failedRegistrationRetriesEverySecondWithOneAlert()
    {
        CoordinatorRig rig;
        rig.taps.refuse = true;
        AppCoordinator& coordinator = rig.start();
        QVERIFY(!coordinator.hotkeyRegistered());
        // Four retries without success, and still one alert: the user is told at the first failure
        // and not every second after it.
        QTRY_VERIFY_WITH_TIMEOUT(rig.log.count(QStringLiteral("🔁 Retrying hotkey registration...")) >= 4, waitLimitMs);
        QCOMPARE(rig.alerts.count(QStringLiteral("Failed to Register Hotkey")), 1);
        // Checking whether a hot key is active makes sense once it is registered, so the periodic
        // check must not be running yet.
        QVERIFY(!coordinator.hotkeyValidationScheduled());

        // The chord comes free: the next retry registers it, and the retries end.
        rig.taps.refuse = false;
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.hotkeyRegistered(), waitLimitMs);
        // Taken after the success. The waits that follow give a retry timer left running the time
        // to fire, and the count must still be the same afterwards.
        const int retries = rig.log.count(QStringLiteral("🔁 Retrying hotkey registration..."));
        QTRY_VERIFY_WITH_TIMEOUT(rig.log.contains(QStringLiteral("✅ Hotkey validation: Ctrl+Alt+A is ACTIVE")), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(rig.log.count(QStringLiteral("✅ Hotkey validation")) == 1
                                     && coordinator.hotkeyValidationScheduled(), waitLimitMs);
        QCOMPARE(rig.log.count(QStringLiteral("🔁 Retrying hotkey registration...")), retries);
        QCOMPARE(rig.alerts.count(QStringLiteral("Failed to Register Hotkey")), 1);
        // Refused attempts create no tap, so after all the retries there is exactly one.
        QCOMPARE(rig.taps.created, 1);
    }

    void missingPermissionDefersTheHotkeyUntilGranted()
    {
        CoordinatorRig rig;
        // Must be set before start(), which checks the permission once and picks between
        // registering at once and waiting for it.
        rig.accessibility.trusted = false;
        AppCoordinator& coordinator = rig.start();
        QVERIFY(rig.log.contains(QStringLiteral("⚠️ App does NOT have Accessibility permissions")));
        QVERIFY(rig.log.contains(QStringLiteral("📋 Text capture via Accessibility API will NOT work!")));
        QVERIFY(rig.log.contains(QStringLiteral("⏳ Hotkey registration deferred until Accessibility permission is granted")));
        QVERIFY(!coordinator.hotkeyRegistered());
        QCOMPARE(rig.taps.created, 0);
        // The monitor is what notices a later grant, so it has to be running whenever registration
        // was put off.
        QVERIFY(coordinator.accessibilityMonitor() && coordinator.accessibilityMonitor()->isMonitoring());
        // The system prompt a moment later.
        QTRY_VERIFY_WITH_TIMEOUT(rig.accessibility.trustRequests >= 1, waitLimitMs);

        // Nothing tells the coordinator directly; the monitor has to find out by itself and start
        // the registration.
        rig.accessibility.trusted = true;
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.hotkeyRegistered(), waitLimitMs);
        QVERIFY(rig.log.contains(QStringLiteral("🎉 Accessibility permission granted - registering hotkey without restart")));
        QCOMPARE(rig.taps.created, 1);
        // Once the permission is there, the monitor has done its work and must stop, or it would
        // go on polling for as long as the program runs.
        QVERIFY(!coordinator.accessibilityMonitor()->isMonitoring());
    }
};

CARDORA_TEST(CoordinatorStartupTest)
#include "CoordinatorStartupTest.moc"
