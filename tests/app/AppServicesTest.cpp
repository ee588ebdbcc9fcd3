/*
 * Builds the real AppServices on a fake platform, a stub Anki and a stub backend, and checks how
 * its parts are joined. The first test compares addresses to show that clients, caches and shared
 * accessors lead to the same instances. The second counts the connections the backend accepts, to
 * show that the warm-up and the first draft share one. OwnerRig prepares the stored session and
 * the folders before it makes the services, and settle() lets the Anki checks finish before a test
 * ends.
 */
#include "AsyncWait.h"
#include "FakeAccessibility.h"
#include "FakeAlerts.h"
#include "FakeKeyboardTap.h"
#include "FakePasteboard.h"
#include "FakeSecretStore.h"
#include "FakeSyntheticKeys.h"
#include "FakeTextRecognizer.h"
#include "FakeUrlOpener.h"
#include "FakeWorkspace.h"
#include "LogCapture.h"
#include "StubAnkiConnect.h"
#include "StubBackend.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "account/AuthCacheManager.h"
#include "account/SupabaseService.h"
#include "ai/AIService.h"
#include "anki/AnkiConnectService.h"
#include "app/AppCoordinator.h"
#include "app/AppEnvironment.h"
#include "app/AppServices.h"
#include "app/SettingsWindowAdapter.h"
#include "app/SingleInstanceLock.h"
#include "settings/SettingsNSPanel.h"
#include "settings/SettingsViewModel.h"
#include "settings/SettingsWindowController.h"
#include "platform/FeedUpdater.h"
#include "platform/HttpClient.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"
#include "platform/AnalyticsClient.h"
#include "platform/BackendClient.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// The app's owner on the fakes of the platform layer, a stub Anki and a
// stub backend with a signed-in user.
struct OwnerRig {
    TempEnvironment env;
    LogCapture log;
    StubAnkiConnect anki;
    StubBackend backend;
    StubHttpServer strokeData;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    // Borrowed: the object itself moves into the platform, so the pointer is good only while
    // services exists.
    FakeAccessibility* accessibility = nullptr;
    FakeKeyboardTapControl taps;
    // Counts connections accepted, not those open now, so it never goes down.
    int connections = 0;
    std::unique_ptr<AppServices> services;

    OwnerRig()
    {
        const QUuid user = backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"));
        // The session is stored before AppServices is made, so the account finds a signed-in user
        // when it starts. It comes from the same stub backend that later receives the requests.
        secrets->write(BackendClient::defaultStorageKey,
                       QJsonDocument(backend.issueSession(user)).toJson(QJsonDocument::Compact));
        const QString media = env.root() + QStringLiteral("/media");
        QDir().mkpath(media);
        // Every connection the backend accepts.
        QObject::connect(backend.server().servers().first(), &QTcpServer::newConnection, &backend.server(),
                         [this] { ++connections; });

        Platform platform;
        auto fakeAccessibility = std::make_unique<FakeAccessibility>();
        accessibility = fakeAccessibility.get();
        // Together with the frontmost app set below, this gives the hotkey something to capture.
        accessibility->selection = FakeAccessibility::selected(QStringLiteral("captured text"));
        platform.accessibility = std::move(fakeAccessibility);
        auto workspace = std::make_unique<FakeWorkspace>();
        workspace->frontmost = FakeWorkspace::app(QStringLiteral("Editor"), QStringLiteral("editor"), 4242);
        platform.workspace = std::move(workspace);
        platform.pasteboard = std::make_unique<FakePasteboard>();
        platform.urlOpener = std::make_unique<FakeUrlOpener>();
        platform.syntheticKeys = std::make_unique<FakeSyntheticKeys>();
        platform.keyboardTaps = taps.factory();
        platform.alerts = std::make_unique<FakeAlerts>();
        platform.textRecognizer = std::make_unique<FakeTextRecognizer>();
        platform.activation = std::make_shared<WindowActivation>();
        platform.focusReturn = std::make_shared<FocusReturn>();
        // The update feed shares the stroke data's stub server and differs only in its path.
        const QUrl feed = strokeData.url().resolved(QUrl(QStringLiteral("/appcast.xml")));
        // Filled by position, so the order must follow the declaration of Endpoints. Neighbours of
        // the same type, such as the two empty strings at the end, could be swapped without a
        // compile error.
        AppServices::Endpoints endpoints{backend.url(),
                                         anki.url(),
                                         strokeData.url(),
                                         media,
                                         feed,
                                         backend.anonKey(),
                                         secrets,
                                         env.appData(),
                                         env.root() + QStringLiteral("/defaults.ini"),
                                         QString(),
                                         QString()};
        // Both arguments are moved from here; afterwards the endpoints are read through
        // services->endpoints().
        services = std::make_unique<AppServices>(std::move(platform), std::move(endpoints));
        // With generation on and the Basic type, a press of the hotkey asks the backend for a
        // question and an answer, which the second test reads back.
        services->preferences().setAiGenerationEnabled(true);
        services->preferences().setCardType(QStringLiteral("Basic"));
    }

    // The services go first, while the stubs, the log capture and the temporary folders they use
    // are still whole.
    ~OwnerRig() { services.reset(); }

    // Every check of Anki the coordinator started is answered and done:
    // each "version" has its deck lists, then one more whole check.
    void settle()
    {
        AppCoordinator& coordinator = services->coordinator();
        // With three "version" requests and two deck lists, one check is still halfway and the
        // wait goes on. If the time runs out, the macro returns from settle() alone: the test is
        // marked as failed, but its caller carries on.
        QTRY_COMPARE_WITH_TIMEOUT(anki.actions().count(QStringLiteral("deckNamesAndIds")),
                                  anki.actions().count(QStringLiteral("version")), waitLimitMs);
        // Equal counts also hold before the first check has begun, so one whole check is awaited
        // on top.
        await(coordinator.checkAnkiConnection());
    }
};

} // namespace

class AppServicesTest : public QObject {
    Q_OBJECT
private slots:
    // One AI client serves the warm-up, the drafts, the vocabulary cards and
    // the occlusion grouping; one Anki client serves the app, its settings
    // window included; every request goes through the one HTTP client.
    void eachServiceIsMadeOnce()
    {
        OwnerRig rig;
        AppServices& services = *rig.services;
        // The comparisons below are of addresses, so two clients that were merely configured alike
        // would fail.
        HttpClient* const http = &services.http();
        QCOMPARE(&services.ai()->urlSession(), http);
        QCOMPARE(services.anki()->httpClient(), http);
        QCOMPARE(services.account().client().httpClient(), http);
        QCOMPARE(services.account().analyticsClient()->httpClient(), http);
        // An updater made on demand must borrow the shared client too, rather than bring its own.
        QCOMPARE(services.makeUpdater()->httpClient(), http);
        // ... whose set-up the log tells once.
        QCOMPARE(rig.log.count(QStringLiteral("⚙️ [HTTP] Configured with connection pooling and HTTP/2 support")), 1);
        // The layers' accessors reach the owner's own instances.
        QCOMPARE(&UserDefaults::standard(), &services.defaults());
        QCOMPARE(&PreferencesManager::shared(), &services.preferences());
        QCOMPARE(&OnboardingState::shared(), &services.onboarding());
        QCOMPARE(&MediaCacheService::shared(), &services.mediaCache());
        QCOMPARE(&SupabaseService::shared(), &services.account());
        QCOMPARE(&AuthCacheManager::shared(), &services.account().authCache());
        QCOMPARE(&AnkiConnectInstructionsWindowController::shared(), &services.ankiInstructions());
        // The folders given by the rig must reach the services, which keeps their files inside the
        // temporary directory.
        QCOMPARE(services.mediaCache().cacheDirectory(), services.endpoints().mediaFolder);
        QCOMPARE(services.preferences().dataDirectory(), rig.env.appData());
        {
            // The window is made through AppEnvironment::system, so this covers that wiring as
            // well. It is declared after the lock and is therefore destroyed before it, both at
            // the end of this block.
            SingleInstanceLock lock(rig.env.appData() + QStringLiteral("/cardora.lock"));
            const std::unique_ptr<SettingsWindowControl> window =
                AppEnvironment::system(services, lock).makeSettingsWindow();
            auto* adapter = dynamic_cast<SettingsWindowAdapter*>(window.get());
            // On null this leaves the test before the adapter is used on the next line.
            QVERIFY(adapter);
            QCOMPARE(&adapter->controller().viewModel().ankiConnectService(), services.anki().get());
        }

        QCOMPARE(&AppServices::current(), &services);
        AppCoordinator& coordinator = services.coordinator();
        // Asking again must return the coordinator already made, not a second one.
        QCOMPARE(&services.coordinator(), &coordinator);
        QCOMPARE(&AppCoordinator::shared(), &coordinator);
        QCOMPARE(coordinator.aiService(), services.ai().get());
        QCOMPARE(coordinator.ankiConnectService(), services.anki().get());
        // The coordinator and whoever waits for a draft hold the one client.
        QVERIFY(services.ai().use_count() >= 2);
        QVERIFY(!services.settingsPresenter().canPresentSettings());
        // Lets the coordinator's checks finish before the rig takes the stub Anki away.
        rig.settle();
    }

    // The launch warm-up opens the connection the first draft then uses.
    void theWarmUpWarmsTheFirstDraftsConnection()
    {
        OwnerRig rig;
        AppServices& services = *rig.services;
        // Fetched before the waits below, so that its own start-up requests are over before
        // connections are counted.
        AppCoordinator& coordinator = services.coordinator();
        // The account's and Anki's start-up exchanges are over; they went
        // through the same client, so its idle connections are dropped first.
        QTRY_VERIFY_WITH_TIMEOUT(services.account().userProfile().has_value(), waitLimitMs);
        rig.settle();
        services.http().manager().clearConnectionCache();
        // Only the growth from here on matters: with 3 accepted so far, the warm-up may leave 3 or
        // 4.
        const int before = rig.connections;
        services.warmUp();
        // The warm-up reports its end in the log, so the count is read only after this line
        // appears.
        QTRY_VERIFY_WITH_TIMEOUT(rig.log.contains(QStringLiteral("✅ [Warm-up] Connection established")), waitLimitMs);
        // At most one: the account's exchanges may already hold one open.
        const int warmed = rig.connections;
        QVERIFY(warmed <= before + 1);

        // Queued before the hotkey is pressed, so the answer is ready when the draft request
        // arrives. The QUESTION line becomes the front text awaited below.
        rig.backend.enqueueCompletion(QStringLiteral("QUESTION: What?\nANSWER: That."));
        coordinator.handleHotkeyPressed();
        // The view model is not there at once, so it is awaited before the next line reads through
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.overlayWindow()->viewModel(), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(coordinator.overlayWindow()->viewModel()->frontText(), QStringLiteral("What?"), waitLimitMs);
        // The draft is the only function call so far, so the warm-up did not count as one.
        QCOMPARE(rig.backend.functionCalls().size(), 1);
        // An unchanged count means the draft opened no connection of its own.
        QCOMPARE(rig.connections, warmed);
        rig.settle();
    }
};

CARDORA_TEST(AppServicesTest)
#include "AppServicesTest.moc"
