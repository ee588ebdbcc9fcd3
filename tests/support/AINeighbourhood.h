#pragma once

#include "FakeSecretStore.h"
#include "LogCapture.h"
#include "StubBackend.h"
#include "StubHttpServer.h"
#include "TempEnvironment.h"

#include "account/SupabaseService.h"
#include "ai/AIService.h"
#include "ai/AnalyticsService.h"
#include "model/PreferencesManager.h"
#include "platform/AnalyticsClient.h"
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"

#include <QDateTime>

#include <memory>
#include <optional>

namespace cardora::test {

// The whole neighbourhood of the AI client: the stub backend with one user
// ("ada@example.com"), the account service, preferences in a temporary
// folder and an analytics client that posts to a stub of its own.
struct AINeighbourhood {
    enum class User { signedOut, withoutProfile, signedIn };
    struct Options {
        User user = User::signedIn;
        // Tokens that live this many seconds on a clock the test moves
        // (`now`), for the backend and the client alike.
        std::optional<qint64> tokenLifetime;
        // A keyring slow to answer at start: the stored session is read
        // only once the test calls secrets->releaseReads().
        bool slowKeyring = false;
    };

    explicit AINeighbourhood(Options options);

    // The launch is over: the profile has loaded, its cache is written, and
    // every load the stored session started has ended, so that none still
    // on its way counts as the test's own.
    bool settle();

    LogCapture launchLog;
    TempEnvironment env;
    StubBackend backend;
    StubHttpServer analyticsServer;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    QDateTime now = QDateTime::currentDateTimeUtc();
    QUuid userId;
    // The neighbourhood's own network road: it ends, with what still waits
    // on it, when the neighbourhood does.
    HttpClient http;
    std::unique_ptr<AnalyticsClient> analyticsClient;
    std::unique_ptr<SupabaseService> account;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<PreferencesManager> preferences;
    std::unique_ptr<AnalyticsService> analytics;
    std::unique_ptr<AIService> ai;
};

} // namespace cardora::test
