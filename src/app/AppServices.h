#pragma once

#include "app/AppSettingsPresenter.h"
#include "platform/Platform.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace cardora {

class AIService;
class AnalyticsService;
class AnkiConnectService;
class AppCoordinator;
class AppDelegate;
class FeedUpdater;
class HttpClient;
class MessageBoxUpdateDialogs;
class OnboardingState;
class PreferencesManager;
class SupabaseService;

// The one owner of the running app's services: made by the application at
// start, destroyed at quit. It makes each service exactly once (one HTTP
// client that every request goes through, one AI client with its response
// cache, one analytics service, one Anki client, the coordinator) and hands
// references down; the platform bundle it is given was chosen once, by the
// caller.
class AppServices {
public:
    // Where the services reach out to.
    struct Endpoints {
        QUrl backend;
        QUrl ankiConnect;
        QUrl strokeData;
        QString mediaFolder;
        QUrl updateFeed;

        // The build's configuration and the user's folders.
        static Endpoints fromBuild();
    };

    // Makes (or finds) the account on the owner's HTTP client.
    using AccountMaker = std::function<SupabaseService&(HttpClient& http)>;

    // The account, preferences and onboarding are the app's shared objects
    // and must outlive the owner.
    AppServices(Platform platform, const AccountMaker& account, PreferencesManager& preferences,
                OnboardingState& onboarding, Endpoints endpoints);
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    // The owner of this process (the last one made and still alive).
    static AppServices& current();

    Platform& platform() { return m_platform; }
    HttpClient& http() { return *m_http; }
    SupabaseService& account() { return m_account; }
    PreferencesManager& preferences() { return m_preferences; }
    OnboardingState& onboarding() { return m_onboarding; }
    const Endpoints& endpoints() const { return m_endpoints; }
    AnalyticsService& analytics() { return *m_analytics; }
    const std::shared_ptr<AIService>& ai() const { return m_ai; }
    const std::shared_ptr<AnkiConnectService>& anki() const { return m_anki; }
    MessageBoxUpdateDialogs& updateDialogs() { return *m_updateDialogs; }
    // The update check on the feed; the caller owns it.
    std::unique_ptr<FeedUpdater> makeUpdater();
    AppSettingsPresenter& settingsPresenter() { return m_settingsPresenter; }

    // The settings window opens through this delegate from now on.
    void attach(AppDelegate& delegate) { m_settingsPresenter.setDelegate(&delegate); }

    // Made on first use, during launch; the hot key and the editor live
    // until the owner goes.
    AppCoordinator& coordinator();
    bool hasCoordinator() const { return m_coordinator != nullptr; }
    // Opens the AI backend's connection on the client the drafts use.
    void warmUp();

private:
    Platform m_platform;
    // Before every service, gone after all of them.
    std::unique_ptr<HttpClient> m_http;
    SupabaseService& m_account;
    PreferencesManager& m_preferences;
    OnboardingState& m_onboarding;
    Endpoints m_endpoints;
    std::unique_ptr<AnalyticsService> m_analytics;
    std::shared_ptr<AIService> m_ai;
    std::shared_ptr<AnkiConnectService> m_anki;
    std::unique_ptr<MessageBoxUpdateDialogs> m_updateDialogs;
    AppSettingsPresenter m_settingsPresenter;
    // Last: it goes first, before the services it uses.
    std::unique_ptr<AppCoordinator> m_coordinator;
};

} // namespace cardora
