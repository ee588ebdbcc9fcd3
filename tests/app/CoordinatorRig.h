/*
 * Assembles an AppCoordinator for tests and offers short calls that play the user, such as
 * pressing the hot key, opening a card or queueing an AI answer. The constructor creates the
 * services and a default selection but no coordinator. A test can then adjust the public members,
 * and start() passes them on, so settings, ankiUrl, timings and ownProcessId have to be set before
 * that call. startConnected() also waits for Anki's first answers. card() and showCard() use the
 * coordinator and therefore need one of the two start calls first.
 */
#pragma once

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
#include "WaitLimit.h"

#include "account/SupabaseService.h"
#include "ai/AIService.h"
#include "ai/AnalyticsService.h"
#include "anki/AnkiConnectService.h"
#include "app/AppCoordinator.h"
#include "platform/FocusReturn.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/SettingsPresenter.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayWindow.h"
#include "base/Errors.h"
#include "platform/AudioPlayer.h"
#include "platform/BackendClient.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QJsonDocument>
#include <QTest>

#include <memory>

namespace cardora::test {

// Plays nothing; refuses a file that is not there, as the real one does.
class FakeAudioPlayer final : public AudioPlayer {
public:
    // Holds the paths in the order they were played. A refused file throws before it is added and
    // leaves no entry.
    QStringList played;
    void play(const QString& path) override
    {
        if (!QFile::exists(path))
            throw PlatformError(QStringLiteral("No such file or directory: ") + path);
        played << path;
    }
    void stop() override {}
    // A sound counts as finished at once, so code that asks never has to wait for one.
    bool isPlaying() const override { return false; }
};

// Notes which application would get the focus, in order and with repeats, so a test can count how
// often it was given back.
class RecordingFocusReturn final : public FocusReturn {
public:
    QList<RunningApplication> activated;
    void activate(const RunningApplication& application) override { activated.append(application); }
};

// Reports that settings can be shown and keeps each requested category; an empty optional stands
// for a request without one.
class RecordingSettingsPresenter final : public SettingsPresenter {
public:
    QList<std::optional<QString>> presented;
    bool canPresentSettings() const override { return true; }
    void presentSettings(const std::optional<QString>& category, bool) override { presented.append(category); }
};

// A coordinator on the fakes of the platform layer, a stub Anki and a stub
// backend with a signed-in user, preferences and media in temporary folders,
// and short supervision waits. Nothing is made until start().
struct CoordinatorRig {
    // Mod1 is the X11 modifier that usually carries Alt.
    static constexpr quint32 chordModifiers = keys::ControlMask | keys::Mod1Mask;

    // Declared first and so destroyed last: the temporary folders outlive the services that keep
    // files in them.
    TempEnvironment env;
    LogCapture log;
    StubAnkiConnect anki;
    StubBackend backend;
    StubHttpServer strokeData;   // the character data's CDN: knows no character
    // Plain pointers to players that the coordinator's side owns. They are valid only as long as
    // their owner keeps them.
    QList<FakeAudioPlayer*> players;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    std::unique_ptr<SupabaseService> account;
    std::unique_ptr<AnalyticsService> analytics;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<PreferencesManager> preferences;
    OnboardingState onboarding;
    FakeAccessibility accessibility;
    FakeWorkspace workspace;
    FakePasteboard pasteboard;
    FakeUrlOpener urlOpener;
    FakeSyntheticKeys keys;
    FakeKeyboardTapControl taps;
    FakeAlerts alerts;
    FakeTextRecognizer recognizer;
    std::shared_ptr<RecordingFocusReturn> focus = std::make_shared<RecordingFocusReturn>();
    AppCoordinator::Timings timings{50, 30, 120, 10, 0.02};
    qint64 ownProcessId = 777;
    std::optional<QUrl> ankiUrl;   // the stub's when not set
    // Null means that the coordinator has nobody to show its settings.
    SettingsPresenter* settings = nullptr;
    std::unique_ptr<AppCoordinator> coordinator;

    // Without signedIn the backend still knows the user, but the secret store holds no session, so
    // AI requests fail for lack of a sign-in.
    explicit CoordinatorRig(bool signedIn = true)
    {
        const QUuid user = backend.addUser(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"));
        // The session is stored before the account service is created, so it is there from the
        // service's first look.
        if (signedIn)
            secrets->write(BackendClient::defaultStorageKey,
                           QJsonDocument(backend.issueSession(user)).toJson(QJsonDocument::Compact));
        account = std::make_unique<SupabaseService>(backend.url(), backend.anonKey(), secrets, env.appData(), nullptr);
        analytics = std::make_unique<AnalyticsService>([] { return false; }, [](const QString&, const QVariantMap&) {});
        defaults = std::make_unique<UserDefaults>(env.root() + QStringLiteral("/defaults.ini"));
        preferences = std::make_unique<PreferencesManager>(env.appData(), *defaults);
        // QFile does not create missing folders, so writeMediaFile() depends on this one existing.
        QDir().mkpath(mediaFolder());
        // A default application and selection let a test press the hot key without preparing a
        // capture of its own.
        workspace.frontmost = FakeWorkspace::app(QStringLiteral("Editor"), QStringLiteral("editor"), 4242);
        accessibility.selection = FakeAccessibility::selected(QStringLiteral("captured text"));
    }

    ~CoordinatorRig()
    {
        // The editor's late timers and tasks die with it, before the services.
        coordinator.reset();
    }

    QString mediaFolder() const { return env.root() + QStringLiteral("/media"); }

    AppCoordinator& start()
    {
        AppCoordinator::Dependencies dependencies{
            accessibility, workspace, pasteboard, urlOpener, keys, taps.factory(), alerts, recognizer,
            *preferences, *account, *analytics, onboarding,
            mediaFolder(), strokeData.url(), {}, [this] {
                // The address is noted before ownership goes to the caller, which lets a test look
                // at what was played.
                auto player = std::make_unique<FakeAudioPlayer>();
                players.append(player.get());
                return player;
            },
            nullptr, focus, ownProcessId, timings,
            std::make_shared<AIService>(*account, *preferences, *analytics),
            std::make_shared<AnkiConnectService>(ankiUrl.value_or(anki.url()), mediaFolder(),
                                                 AnkiConnectService::apiVersion),
            settings,
        };
        coordinator = std::make_unique<AppCoordinator>(std::move(dependencies));
        return *coordinator;
    }

    // Start-up done: Anki answered, the deck list is in and the deck ids
    // went into the preferences' cache.
    AppCoordinator& startConnected()
    {
        AppCoordinator& c = start();
        // Both conditions are needed, because the deck list can be in memory before the cache file
        // has been written.
        if (!QTest::qWaitFor([&] {
                return !c.availableDecks().isEmpty() && QFile::exists(preferences->cacheFileURL());
            }, waitLimitMs))
            QTest::qFail("start-up did not bring the deck list and its cache", __FILE__, __LINE__);
        // qFail() marks the test as failed but does not leave it, so the reference is returned in
        // either case.
        return c;
    }

    // The user presses Ctrl+Alt+A.
    bool pressHotkey() { return taps.last && taps.last->press(KeyEvent{taps.keyCode, chordModifiers}); }

    // Null while no card is open, for example after the overlay has been dismissed.
    OverlayViewModel* card() const { return coordinator->overlayWindow()->viewModel(); }

    // Waits until a new card is on screen.
    OverlayViewModel* showCard(const QString& text)
    {
        accessibility.selection = FakeAccessibility::selected(text);
        // Remembered so that a card already on screen is not taken for the new one; visibility
        // alone would be true from the start when the overlay is open.
        OverlayViewModel* before = card();
        coordinator->handleHotkeyPressed();
        // The capture finishes through the event loop, so the wait keeps it running. On a timeout
        // the result is null, which callers can check.
        if (!QTest::qWaitFor([&] { return card() && card() != before && coordinator->isOverlayVisible(); }, waitLimitMs))
            return nullptr;
        return card();
    }

    // Works before and after start(), since the preferences exist from the constructor on. A
    // change made later applies to the next card shown.
    void setPreferences(bool aiEnabled, const QString& cardType)
    {
        preferences->setAiGenerationEnabled(aiEnabled);
        preferences->setCardType(cardType);
    }

    // Anki actions from index on.
    QStringList actionsSince(qsizetype index) const { return anki.actions().mid(index); }

    // Builds the two-part text that a draft is read from: "q" and "a" become "QUESTION: q\nANSWER:
    // a". It has to be queued before the request it is meant for goes out.
    void enqueueDraft(const QString& question, const QString& answer)
    {
        backend.enqueueCompletion(QStringLiteral("QUESTION: ") + question + QStringLiteral("\nANSWER: ") + answer);
    }

    // An existing file of the same name is replaced. The file closes when the function returns, so
    // the bytes can be read right afterwards.
    void writeMediaFile(const QString& name, const QByteArray& bytes)
    {
        QFile file(QDir(mediaFolder()).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
};

} // namespace cardora::test
