#include "AINeighbourhood.h"
#include "AsyncWait.h"
#include "FakeSecretStore.h"
#include "LogCapture.h"
#include "StubBackend.h"
#include "StubHttpServer.h"
#include "TempEnvironment.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "account/SupabaseService.h"
#include "ai/AIService.h"
#include "ai/AnalyticsService.h"
#include "model/PreferencesManager.h"
#include "platform/AnalyticsClient.h"
#include "platform/HttpClient.h"
#include "platform/BackendClient.h"
#include "platform/UserDefaults.h"

#include <QFile>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
const QString authLine = QStringLiteral("✅ [4hr Cache] Refreshed cache on authentication");

// A signed-in user whose tokens live `lifetime` seconds on a clock the test
// moves: the stub backend issues and judges tokens by it, the client too.
struct ClockRig : AINeighbourhood {
    explicit ClockRig(qint64 lifetime)
        : AINeighbourhood({User::signedIn, lifetime})
    {
    }
};
} // namespace

class TokenRefreshTest : public QObject {
    Q_OBJECT
private slots:
    // Drafts every quarter of a token's lifetime for almost three lifetimes:
    // each token is used until its margin and refreshed once,
    // a refresh reloads neither the profile nor the cache, and no draft is
    // ever refused as signed out.
    void eachTokenIsRefreshedOnce_data()
    {
        QTest::addColumn<qint64>("lifetime");
        QTest::newRow("1 s") << qint64(1);
        QTest::newRow("5 s") << qint64(5);
        QTest::newRow("3600 s") << qint64(3600);
    }
    void eachTokenIsRefreshedOnce()
    {
        QFETCH(qint64, lifetime);
        ClockRig rig(lifetime);
        QVERIFY(rig.settle());
        const int profileLoads = rig.backend.server().requestCount("/rest/v1/profiles");
        const int launchRefreshes = rig.backend.refreshCount();
        LogCapture log;
        for (int i = 0; i < 12; ++i) {
            QVERIFY(rig.account->isAuthenticated());
            rig.backend.enqueueCompletion(QStringLiteral("QUESTION: q%1\nANSWER: a").arg(i));
            const auto card = await(rig.ai->generateFlashcard(QStringLiteral("text %1").arg(i), std::nullopt,
                                                              std::nullopt, "Basic"));
            QCOMPARE(card.question, QStringLiteral("q%1").arg(i));
            rig.now = rig.now.addMSecs(lifetime * 1000 / 4);
        }
        // A token is refreshed with at most a quarter of its life (10 s at
        // most) left, so over 2.75 lifetimes: at least two refreshes, and
        // never more than one per (lifetime - margin).
        const qint64 lifeMs = lifetime * 1000;
        const qint64 marginMs = std::min<qint64>(10'000, lifeMs / 4);
        const int most = 1 + int((11 * lifeMs / 4) / (lifeMs - marginMs));
        const int refreshes = rig.backend.refreshCount() - launchRefreshes;
        QVERIFY2(refreshes >= 2 && refreshes <= most, qPrintable(QStringLiteral("%1 refreshes").arg(refreshes)));
        QCOMPARE(rig.backend.server().requestCount("/rest/v1/profiles"), profileLoads);
        QVERIFY(!log.contains(authLine));
        QVERIFY(rig.account->isAuthenticated());
    }

    // Callers that all need a new token share one refresh.
    void oneRefreshInFlightServesEveryCaller()
    {
        ClockRig rig(5);
        QVERIFY(rig.settle());
        rig.now = rig.now.addSecs(5); // the token has run out
        const int before = rig.backend.server().requestCount("/auth/v1/token");
        StubResponse held = StubResponse::json(rig.backend.issueSession(rig.userId, 5));
        held.held = true;
        rig.backend.server().enqueue("POST", "/auth/v1/token", held);
        BackendClient& client = rig.account->client();
        auto first = client.session();
        auto second = client.session();
        auto third = client.session();
        QTRY_COMPARE_WITH_TIMEOUT(rig.backend.server().heldCount(), 1, waitLimitMs);
        QCOMPARE(rig.backend.server().releaseHeld(), 1);
        const QString token = await(std::move(first)).accessToken;
        QCOMPARE(await(std::move(second)).accessToken, token);
        QCOMPARE(await(std::move(third)).accessToken, token);
        QCOMPARE(rig.backend.server().requestCount("/auth/v1/token"), before + 1);
    }

    // A refresh answer over the cap fails clearly and is not fetched again
    // by itself; a server error is retried later.
    void aRefreshAnswerOverTheCapIsNotRetried_data()
    {
        QTest::addColumn<bool>("tooLarge");
        QTest::addColumn<bool>("retried");
        QTest::newRow("over the cap") << true << false;
        QTest::newRow("server error") << false << true;
    }
    void aRefreshAnswerOverTheCapIsNotRetried()
    {
        QFETCH(bool, tooLarge);
        QFETCH(bool, retried);
        ClockRig rig(3600);
        QVERIFY(rig.settle());
        const QByteArray body = tooLarge ? QByteArray(HttpOptions::defaultMaxBytes + 1, ' ')
                                         : QByteArray(R"({"msg":"Server unavailable"})");
        rig.backend.server().enqueue("POST", "/auth/v1/token", StubResponse::text(body, 500, "application/json"));
        BackendClient& client = rig.account->client();
        const BackendError error = awaitError<BackendError>(client.refreshSession());
        QCOMPARE(error.transportKind() == HttpError::Kind::tooLarge, tooLarge);
        if (tooLarge)
            QCOMPARE(error.description(), QStringLiteral("The answer is larger than 16777216 bytes"));
        QCOMPARE(client.isRefreshScheduled(), retried);
        QVERIFY(rig.account->isAuthenticated());
    }
};

CARDORA_TEST(TokenRefreshTest)
#include "TokenRefreshTest.moc"
