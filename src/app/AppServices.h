#pragma once

#include "anki/AnkiConnectInstructionsWindowController.h"
#include "app/AppSettingsPresenter.h"
#include "app/SettingsFilesKeeper.h"
#include "language_cards/MediaCacheService.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "platform/Platform.h"
#include "platform/UserDefaults.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace cardora {

class AIService;
class AnalyticsClient;
class AnalyticsService;
class AnkiConnectService;
class AppCoordinator;
class AppDelegate;
class FeedUpdater;
class HttpClient;
class MessageBoxUpdateDialogs;
class SecretStore;
class SupabaseService;

// The one owner of the running app's services: made by the application at
// start, destroyed at quit. It makes each service exactly once (the
// user-defaults store, the preferences, the onboarding state, the media
// cache, one HTTP client that every request goes through, the account, one
// AI client with its response cache, one analytics service, one Anki client,
// the coordinator) and hands references down; the platform bundle it is
// given was chosen once, by the caller.
class AppServices {
public:
    // Where the services reach out to and keep their files.
    struct Endpoints {
        QUrl backend;
        QUrl ankiConnect;
        QUrl strokeData;
        QString mediaFolder;
        QUrl updateFeed;
        QString backendAnonKey;
        std::shared_ptr<SecretStore> secrets;
        QString dataFolder;
        QString defaultsFile;
        QString analyticsKey;
        QString analyticsHost;

        // The build's configuration and the user's folders.
        static Endpoints fromBuild();
    };

    AppServices(Platform platform, Endpoints endpoints);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The owner of this process (the last one made and still alive).
    static AppServices& current();

    Platform& platform() { return m_platform; }
    HttpClient& http() { return *m_http; }
    SupabaseService& account() { return m_account; }
    UserDefaults& defaults() { return m_defaults; }
    PreferencesManager& preferences() { return m_preferences; }
    OnboardingState& onboarding() { return m_onboarding; }
    MediaCacheService& mediaCache() { return m_mediaCache; }
    AnkiConnectInstructionsWindowController& ankiInstructions() { return m_ankiInstructions; }
    const Endpoints& endpoints() const { return m_endpoints; }
    AnalyticsService& analytics() { return *m_analytics; }
    const std::shared_ptr<AIService>& ai() const { return m_ai; }
    const std::shared_ptr<AnkiConnectService>& anki() const { return m_anki; }
    // The update check on the feed; the caller owns it.
    std::unique_ptr<FeedUpdater> makeUpdater();
    AppSettingsPresenter& settingsPresenter() { return m_settingsPresenter; }

    // The settings window opens through this delegate from now on.
    void attach(AppDelegate& delegate) { m_settingsPresenter.setDelegate(&delegate); }

    // Made on first use, during launch; the hot key and the editor live
    // until the owner goes.
    AppCoordinator& coordinator();
    // Opens the AI backend's connection on the client the drafts use.
    void warmUp();

private:
    SupabaseService& makeAccount();

    Platform m_platform;
    Endpoints m_endpoints;
    UserDefaults m_defaults;
    PreferencesManager m_preferences;
    // A change a write could not keep is written again from here.
    SettingsFilesKeeper m_filesKeeper{m_preferences};
    OnboardingState m_onboarding;
    MediaCacheService m_mediaCache;
    AnkiConnectInstructionsWindowController m_ankiInstructions;
    // Made right after the HTTP client, gone after it: the client ends the
    // account's requests still in flight first.
    std::unique_ptr<AnalyticsClient> m_analyticsClient;
    std::unique_ptr<SupabaseService> m_ownAccount;
    // Before every other network service, gone after all of them.
    std::unique_ptr<HttpClient> m_http;
    SupabaseService& m_account;
    std::unique_ptr<AnalyticsService> m_analytics;
    std::shared_ptr<AIService> m_ai;
    std::shared_ptr<AnkiConnectService> m_anki;
    std::unique_ptr<MessageBoxUpdateDialogs> m_updateDialogs;
    AppSettingsPresenter m_settingsPresenter;
    // Last: it goes first, before the services it uses.
    std::unique_ptr<AppCoordinator> m_coordinator;
};

} // namespace cardora
