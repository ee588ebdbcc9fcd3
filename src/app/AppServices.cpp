/*
 * Builds the app's services in dependency order, hands them to one another by reference or shared
 * pointer, and takes them down in reverse. The member order in the class decides both sequences,
 * so moving a member there changes what exists when another is made or destroyed. The coordinator
 * is the exception: it is made on first use and reset by hand before the rest goes.
 */
#include "app/AppServices.h"

#include "account/SupabaseService.h"
#include "ai/AIService.h"
#include "ai/AnalyticsService.h"
#include "anki/AnkiConnectService.h"
#include "app/AppCoordinator.h"
#include "base/AppPaths.h"
#include "base/BuildConfig.h"
#include "base/LinuxTexts.h"
#include "base/Log.h"
#include "platform/AnalyticsClient.h"
#include "platform/FeedUpdater.h"
#include "platform/HttpClient.h"
#include "platform/MessageBoxUpdateDialogs.h"
#include "platform/SecretStore.h"

#include <QCoreApplication>
#include <QStandardPaths>

namespace cardora {

namespace {
// Not owned: the constructor registers the object here and the destructor withdraws it.
AppServices* currentOwner = nullptr;
} // namespace

AppServices::Endpoints AppServices::Endpoints::fromBuild()
{
    // The values are matched to the fields of Endpoints by position. Neighbours often share a
    // type, so two swapped URLs or strings would still compile.
    return {BuildConfig::backendUrl(),
            BuildConfig::ankiConnectUrl(),
            BuildConfig::strokeDataUrl(),
            AppPaths::mediaDirectory(),
            BuildConfig::updateFeedUrl(),
            BuildConfig::backendAnonKey(),
            SecretStore::system(SecretStore::appServiceName()),
            AppPaths::dataDirectory(),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                + QStringLiteral("/CardoraSystem/Cardora.ini"),
            BuildConfig::analyticsKey(),
            BuildConfig::analyticsHost()};
}

AppServices::AppServices(Platform platform, Endpoints endpoints)
    : m_platform(std::move(platform))
    , m_endpoints(std::move(endpoints))
    , m_defaults(m_endpoints.defaultsFile)
    , m_preferences(m_endpoints.dataFolder, m_defaults)
    , m_mediaCache(m_endpoints.mediaFolder)
    , m_http(std::make_unique<HttpClient>())
    , m_account(makeAccount())
    , m_analytics(std::make_unique<AnalyticsService>(m_account, *m_account.analyticsClient()))
    , m_ai(std::make_shared<AIService>(m_account, m_preferences, *m_analytics, *m_http))
    , m_anki(std::make_shared<AnkiConnectService>(m_endpoints.ankiConnect, *m_http, m_endpoints.mediaFolder,
                                                  AnkiConnectService::apiVersion))
    , m_updateDialogs(std::make_unique<MessageBoxUpdateDialogs>())
{
    currentOwner = this;
    // The one client every request of the app goes through.
    logLine(texts::logHttpClientConfigured);
}

// Runs inside the constructor's initializer list and already uses m_http, so m_http must be
// declared before m_account. The two pointers it fills must be declared before m_account too, or
// their own initialization would come after this assignment.
SupabaseService& AppServices::makeAccount()
{
    const QUrl& url = m_endpoints.backend;
    // A bad URL is only logged; the account is still made with it and the launch goes on.
    if (!url.isValid() || url.scheme().isEmpty())
        logLine(QStringLiteral("❌ The backend URL \"%1\" is not a valid URL").arg(url.toString()));
    m_analyticsClient = std::make_unique<AnalyticsClient>(m_endpoints.analyticsKey, m_endpoints.analyticsHost, *m_http);
    m_ownAccount = std::make_unique<SupabaseService>(url, m_endpoints.backendAnonKey, m_endpoints.secrets,
                                                     m_endpoints.dataFolder, m_analyticsClient.get(), *m_http);
    return *m_ownAccount;
}

AppServices::~AppServices()
{
    // Reset here, while the other members are alive and current() still answers, because the
    // coordinator holds references to them.
    m_coordinator.reset();
    // An owner that goes after a newer one was made leaves the newer one's registration alone.
    if (currentOwner == this)
        currentOwner = nullptr;
}

AppServices& AppServices::current()
{
    // Q_ASSERT checks this in debug builds only, so callers need a living owner.
    Q_ASSERT(currentOwner);
    return *currentOwner;
}

AppCoordinator& AppServices::coordinator()
{
    if (m_coordinator)
        return *m_coordinator;
    // Filled by position as well: each {} leaves one field at its default, and dropping one would
    // shift those after it.
    AppCoordinator::Dependencies dependencies{
        *m_platform.accessibility,
        *m_platform.workspace,
        *m_platform.pasteboard,
        *m_platform.urlOpener,
        *m_platform.syntheticKeys,
        m_platform.keyboardTaps,
        *m_platform.alerts,
        *m_platform.textRecognizer,
        m_preferences,
        m_account,
        *m_analytics,
        m_onboarding,
        m_endpoints.mediaFolder,
        m_endpoints.strokeData,
        {},
        {},
        m_platform.activation,
        m_platform.focusReturn,
        QCoreApplication::applicationPid(),
        {},
        m_ai,
        m_anki,
        &m_settingsPresenter,
        &m_ankiInstructions,
    };
    m_coordinator = std::make_unique<AppCoordinator>(std::move(dependencies));
    return *m_coordinator;
}

std::unique_ptr<FeedUpdater> AppServices::makeUpdater()
{
    return std::make_unique<FeedUpdater>(m_endpoints.updateFeed, BuildConfig::version(), *m_updateDialogs, *m_http);
}

void AppServices::warmUp()
{
    // Makes the coordinator if nothing has asked for it yet.
    coordinator().warmUpConnection(m_endpoints.backend);
}

} // namespace cardora
