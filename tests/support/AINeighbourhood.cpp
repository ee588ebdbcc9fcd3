/*
 * Sets up the AI client against stub servers, in the order its parts need one another: the
 * backend's user and stored session first, then the analytics client, the account service,
 * preferences and the services on top. Later parts hold on to earlier ones. Once it is built,
 * settle() runs the event loop until the launch work is over.
 */
#include "AINeighbourhood.h"

#include "WaitLimit.h"

#include "platform/BackendClient.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace cardora::test {

AINeighbourhood::AINeighbourhood(Options options)
{
    if (options.tokenLifetime) {
        // The clock reads `now` through this, so a test moves time by assigning to it, and the
        // object must stay where it was built.
        backend.setClock([this] { return now; });
        backend.setTokenLifetime(*options.tokenLifetime);
    }
    analyticsServer.route("POST", "/capture/", StubResponse::json(QJsonObject{{"status", 1}}));
    userId = backend.addUser("ada@example.com", "secret-pass", options.user != User::withoutProfile);
    // A user without a profile still gets a session; only signedOut stores none.
    if (options.user != User::signedOut) {
        secrets->write(BackendClient::defaultStorageKey,
                       QJsonDocument(backend.issueSession(userId, options.tokenLifetime)).toJson(QJsonDocument::Compact));
    }
    // Held before the account service exists, so that even its earliest read waits.
    if (options.slowKeyring)
        secrets->holdReads();
    analyticsClient = std::make_unique<AnalyticsClient>("phc-test", analyticsServer.url().toString(), http);
    account = std::make_unique<SupabaseService>(backend.url(), backend.anonKey(), secrets, env.appData(),
                                                analyticsClient.get());
    if (options.tokenLifetime)
        account->client().setClock([this] { return now; });
    defaults = std::make_unique<UserDefaults>(env.root() + "/defaults.ini");
    preferences = std::make_unique<PreferencesManager>(env.appData(), *defaults);
    analytics = std::make_unique<AnalyticsService>(*account, *analyticsClient);
    ai = std::make_unique<AIService>(*account, *preferences, *analytics);
}

bool AINeighbourhood::settle()
{
    // A stored session loads the profile and refreshes the cache twice: as
    // a sign-in and as the session found at launch. Each ends with a line,
    // "Refreshed cache on ..." or "Failed to refresh cache on ...".
    return QTest::qWaitFor(
        [this] {
            return account->userProfile() && QFile::exists(account->authCache().cacheFilePath())
                   && launchLog.contains(QStringLiteral("cache on authentication"))
                   && launchLog.contains(QStringLiteral("cache on app launch"));
        },
        waitLimitMs);
}

} // namespace cardora::test
