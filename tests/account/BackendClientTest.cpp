/*
 * Drives the backend client through sign-in, sign-up, refresh, sign-out and row queries against a
 * stub backend, with sessions kept in a fake secret store. A case usually prepares the stub and
 * the store first, then builds the client, because construction already starts reading the stored
 * session. It then waits on the client's futures for a value or an error. Results are checked from
 * up to three sides: the client's current session and events, the bytes left in the store, and the
 * requests the stub recorded. Queued answers and lifetime settings must be in place before the
 * request they are meant for.
 */
#include "AsyncWait.h"
#include "FakeSecretStore.h"
#include "StubBackend.h"
#include "StubHttpServer.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "platform/BackendClient.h"
#include "base/Json.h"

#include <QJsonDocument>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// The same pair goes to addUser and to signIn, so the stub accepts it; the refusal cases differ
// from it only in sending "wrong" as the password or in the client's key.
const QString email = QStringLiteral("grace@example.com");
const QString password = QStringLiteral("hopper123");

// Reads the session back from the store's raw bytes rather than from the client, so a test sees
// what a next launch would find. No entry gives nullopt; bytes that do not parse reach fromJson as
// an empty object instead of throwing here.
std::optional<BackendSession> stored(FakeSecretStore& secrets)
{
    const auto bytes = secrets.stored(BackendClient::defaultStorageKey);
    if (!bytes)
        return std::nullopt;
    return BackendSession::fromJson(json::parseObject(*bytes).value_or(QJsonObject()));
}

// Every call carries the anonymous key and the JSON content type; the first
// one that does not is described.
QString headerFault(StubBackend& backend)
{
    // An empty result means no recorded request broke the rule. Otherwise the text is method and
    // path, such as "POST /auth/v1/token", which callers pass to QVERIFY2 as the failure message.
    for (const StubRequest& request : backend.server().requests()) {
        if (request.header("apikey") != backend.anonKey().toUtf8()
            || request.header("content-type") != QByteArray("application/json"))
            return QString::fromLatin1(request.method) + u' ' + request.path;
    }
    return {};
}
} // namespace

// QTest runs the private slots, and a slot ending in _data fills the rows for the slot of the same
// name, which then runs once per row; rename such a pair together. Slots share nothing but the
// credentials above, so they do not depend on their order.
class BackendClientTest : public QObject {
    Q_OBJECT

private slots:
    void signInFollowsTheWireContractAndKeepsTheSession()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        BackendClient client(backend.url(), backend.anonKey(), secrets);

        QList<AuthStateChange> changes;
        QObject context;
        client.onAuthStateChange(&context, [&changes](const AuthStateChange& change) { changes.append(change); });
        // The store is empty and its reads are not held, so the answer is already known and the
        // listener is called during registration. This entry takes index 0, which is why the
        // sign-in is looked for at index 1.
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].event, AuthChangeEvent::InitialSession);
        QVERIFY(!changes[0].session);

        const BackendSession session = await(client.signIn(email, password));
        QCOMPARE(session.user.id, id);
        QCOMPARE(session.user.email, std::optional<QString>(email));
        QVERIFY(backend.isValidAccessToken(session.accessToken));

        const StubRequest request = backend.server().requests(QStringLiteral("/auth/v1/token")).constFirst();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.query.queryItemValue(QStringLiteral("grant_type")), QStringLiteral("password"));
        QCOMPARE(request.header("apikey"), backend.anonKey().toUtf8());
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        // The whole body is compared, so an extra field fails as well as a missing one. The
        // parentheses keep the commas inside the braces from being taken as separators of macro
        // arguments.
        QCOMPARE(request.json(), (QJsonObject{{"email", email}, {"password", password}}));

        // QCOMPARE leaves the slot on a mismatch, so this size check also guards the index used in
        // the next lines.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes[1].event, AuthChangeEvent::SignedIn);
        QCOMPARE(changes[1].session, std::optional<BackendSession>(session));
        QCOMPARE(stored(*secrets), std::optional<BackendSession>(session));

        // A second client on the same store (the next launch) knows the user at once.
        BackendClient next(backend.url(), backend.anonKey(), secrets);
        // Nothing is awaited here: the session has to be there as soon as the constructor returns,
        // which works because the fake store answers at once unless its reads are held.
        QCOMPARE(next.currentUser()->id, id);
        QCOMPARE(next.currentSession()->accessToken, session.accessToken);
    }

    void theStoredSessionIsReadWithoutWaitingForIt()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        secrets->write(BackendClient::defaultStorageKey, QJsonDocument(backend.issueSession(id)).toJson());
        // Has to come before the client is built, since the constructor starts the read; held any
        // later, the session would already be known and the checks below would fail.
        secrets->holdReads(); // a keychain that takes its time

        BackendClient client(backend.url(), backend.anonKey(), secrets);
        QVERIFY(!client.isStoredSessionKnown());
        QVERIFY(!client.currentSession());
        QList<AuthStateChange> changes;
        QObject context;
        client.onAuthStateChange(&context, [&changes](const AuthStateChange& change) { changes.append(change); });
        QVERIFY(changes.isEmpty()); // nothing to tell before the store has answered
        // Asked while the read is still held, so this future can only wait. Releasing the read
        // completes it, which shows that an early caller gets the stored session rather than a
        // "Not signed in" error.
        auto pending = client.session();

        secrets->releaseReads();
        QCOMPARE(await(std::move(pending)).user.id, id);
        QVERIFY(client.isStoredSessionKnown());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].event, AuthChangeEvent::InitialSession);
        QCOMPARE(changes[0].session->user.id, id);

        // A later listener hears the known state at once.
        QList<AuthStateChange> late;
        client.onAuthStateChange(&context, [&late](const AuthStateChange& change) { late.append(change); });
        QCOMPARE(late.size(), 1);
        QCOMPARE(late[0].session->user.id, id);
        // The stored session was issued with its normal lifetime, so reading it must not cause a
        // refresh.
        QCOMPARE(backend.refreshCount(), 0);
    }

    void aClientDestroyedBeforeItsStoreAnswersCancelsItsWaiters()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        secrets->write(BackendClient::defaultStorageKey, QJsonDocument(backend.issueSession(id)).toJson());
        secrets->holdReads();
        auto client = std::make_unique<BackendClient>(backend.url(), backend.anonKey(), secrets);
        auto pending = client->session();
        // Destroys the client while a caller still waits on it. The waiter has to end with an
        // error; a future left unfinished would keep its caller waiting for good.
        client.reset();
        QCOMPARE(awaitError<BackendError>(std::move(pending)).description(), QStringLiteral("The request was cancelled"));
        secrets->releaseReads(); // the read the client started ends without it
        // The session never became known to the client, so it had no reason to send anything, not
        // even a refresh.
        QCOMPARE(backend.server().requestCount(), 0);
    }

    // Two sessions compete here: the old one, whose read is held, and the one from the sign-in.
    // The read finishes last but carries the older state, so it must overwrite neither the
    // client's session nor the store.
    void aSignInWhileTheStoredSessionIsReadWins()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        const QJsonObject old = backend.issueSession(id);
        secrets->write(BackendClient::defaultStorageKey, QJsonDocument(old).toJson());
        secrets->holdReads();

        BackendClient client(backend.url(), backend.anonKey(), secrets);
        const BackendSession signedIn = await(client.signIn(email, password));
        secrets->releaseReads();
        // Waits until the late read has been dealt with. Without it the comparisons could run
        // before the old session had any chance to replace the new one, and would prove nothing.
        await(client.storedSessionKnown());
        QCOMPARE(client.currentSession()->accessToken, signedIn.accessToken);
        QCOMPARE(stored(*secrets)->accessToken, signedIn.accessToken);
    }

    void sessionLifetimesOutOfRangeAreSurvived_data()
    {
        // fromAnswer picks the parser: fromAnswer for a reply just received, fromJson for a
        // session read from the store. readable says whether a session comes out at all, and
        // expired whether it has already ended at the moment of reading.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fromAnswer");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("expired");
        const QByteArray user = R"("user":{"id":"3f2504e0-4f89-11d3-9a0c-0305e82c3301"})";
        // The missing user alone makes this unreadable. The expired value is a filler, as the test
        // returns before looking at it.
        QTest::newRow("end far in the future, no user")
            << QByteArray(R"({"access_token":"a","expires_at":9e20,"refresh_token":"r"})") << false << false << false;
        // 9e20 is past the largest 64-bit integer, about 9.22e18, so it cannot be converted as it
        // is. With no lifetime beside it to fall back on, the session is still readable but counts
        // as expired, as it does for the negative end in the next row.
        QTest::newRow("end far in the future")
            << R"({"access_token":"a","expires_at":9e20,"refresh_token":"r",)" + user + "}" << false << true << true;
        QTest::newRow("end far in the past")
            << R"({"access_token":"a","expires_at":-9e20,"refresh_token":"r",)" + user + "}" << false << true << true;
        // The same impossible end, but a reply that also states a lifetime: 3600 seconds counted
        // from now decide, so the session is live.
        QTest::newRow("end beyond any date, answered with a lifetime")
            << R"({"access_token":"a","expires_at":9e20,"expires_in":3600,"refresh_token":"r",)" + user + "}" << true
            << true << false;
        // The largest 64-bit integer. Adding it to the current time would overflow, so the end has
        // to be limited to maxLifetimeSeconds from now, which the test checks for each readable
        // row.
        QTest::newRow("largest lifetime, answered")
            << R"({"access_token":"a","expires_in":9223372036854775807,"refresh_token":"r",)" + user + "}" << true
            << true << false;
        QTest::newRow("largest lifetime, stored without an end")
            << R"({"access_token":"a","expires_in":9223372036854775807,"refresh_token":"r",)" + user + "}" << false
            << true << false;
        // The other extreme: a negative lifetime must give a valid end in the past, not wrap round
        // into the future.
        QTest::newRow("smallest lifetime, answered")
            << R"({"access_token":"a","expires_in":-9223372036854775808,"refresh_token":"r",)" + user + "}" << true
            << true << true;
    }

    void sessionLifetimesOutOfRangeAreSurvived()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, fromAnswer);
        QFETCH(bool, readable);
        QFETCH(bool, expired);
        const QJsonObject object = json::parseObject(json).value();
        // Whole seconds, as sessions are kept.
        const QDateTime now = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        // Both parsers get the same fixed now, so the checks below compare against the exact
        // moment the end was counted from and do not depend on how long the test takes.
        const auto session = fromAnswer ? BackendSession::fromAnswer(object, now) : BackendSession::fromJson(object, now);
        QCOMPARE(session.has_value(), readable);
        if (!session)
            return;
        QVERIFY(session->expiresAt.isValid());
        QVERIFY(session->expiresAt <= now.addSecs(BackendSession::maxLifetimeSeconds));
        QCOMPARE(session->expiresWithin(now, 0), expired);
        // Negative and huge lifetimes pass through here too; a margin below zero would put the
        // refresh after the token's end.
        QVERIFY(session->refreshMarginMs() >= 0);
        // What is kept reads back the same.
        QCOMPARE(BackendSession::fromJson(session->toJson(), now)->expiresAt, session->expiresAt);
    }

    void theRefreshMarginStaysBelowTheTokensLifetime_data()
    {
        // The lifetime is in seconds, the margin in milliseconds.
        QTest::addColumn<qint64>("lifetime");
        QTest::addColumn<qint64>("margin");
        // The rows follow a quarter of the lifetime, capped at ten seconds. An hour would give 900
        // s and is cut to 10000 ms; 20 s gives 5000 ms; 40 s is where the quarter just reaches the
        // cap; 1 s gives 250 ms. A fixed ten seconds would make any token of ten seconds or less
        // due for refresh on arrival.
        QTest::newRow("an hour") << qint64(3600) << qint64(10000);
        QTest::newRow("twenty seconds") << qint64(20) << qint64(5000);
        QTest::newRow("forty seconds") << qint64(40) << qint64(10000);
        QTest::newRow("ten seconds") << qint64(10) << qint64(2500);
        QTest::newRow("four seconds") << qint64(4) << qint64(1000);
        QTest::newRow("one second") << qint64(1) << qint64(250);
        // A quarter of zero would leave no margin at all, so a lifetime that is not known gets the
        // full ten seconds.
        QTest::newRow("unknown") << qint64(0) << qint64(10000);
    }

    void theRefreshMarginStaysBelowTheTokensLifetime()
    {
        QFETCH(qint64, lifetime);
        QFETCH(qint64, margin);
        BackendSession session;
        // Only expiresIn is set: the margin comes from the stated lifetime, not from the time left
        // until expiresAt.
        session.expiresIn = lifetime;
        QCOMPARE(session.refreshMarginMs(), margin);
    }

    void refusedRequestsCarryTheBackendsMessageAndCode_data()
    {
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("description");
        // The first two rows are the same refusal in the backend's two error shapes: the
        // description stays and only the code differs. The two key rows carry no code, so
        // errorCode must be empty there rather than made up.
        QTest::newRow("wrong password") << false << StubBackend::defaultAnonKey << 400 << "invalid_credentials"
                                        << "Invalid login credentials";
        QTest::newRow("wrong password, older form") << true << StubBackend::defaultAnonKey << 400 << "invalid_grant"
                                                    << "Invalid login credentials";
        QTest::newRow("no api key") << false << QString() << 401 << "" << "No API key found in request";
        QTest::newRow("wrong api key") << false << "nope" << 401 << "" << "Invalid API key";
    }

    void refusedRequestsCarryTheBackendsMessageAndCode()
    {
        QFETCH(bool, legacy);
        QFETCH(QString, key);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, description);
        StubBackend backend;
        backend.addUser(email, password);
        backend.setLegacyErrorShape(legacy);
        auto secrets = std::make_shared<FakeSecretStore>();
        // Uses the row's key instead of the stub's own, which is how the last two rows get their
        // 401; in the others the keys match and the wrong password is what gets refused.
        BackendClient client(backend.url(), key, secrets);

        const auto error = awaitError<BackendError>(client.signIn(email, QStringLiteral("wrong")));
        QCOMPARE(error.httpStatus(), status);
        QCOMPARE(error.errorCode(), code);
        QCOMPARE(error.description(), description);
        // A refused sign-in must leave no trace, neither in the client nor in the store, or the
        // next launch would start with a session that was never granted.
        QVERIFY(!client.currentSession());
        QVERIFY(secrets->values().isEmpty());
    }

    void noAnswerIsATransportError()
    {
        StubBackend backend;
        backend.goOffline();
        BackendClient client(backend.url(), backend.anonKey(), std::make_shared<FakeSecretStore>());
        const auto error = awaitError<BackendError>(client.resetPasswordForEmail(email));
        // Status 0 means that no HTTP answer came, which lets callers tell a lost connection from
        // a refusal by the backend.
        QCOMPARE(error.httpStatus(), 0);
        QVERIFY2(!error.description().isEmpty(), qPrintable(error.description()));
    }

    void signUpGivesASessionOrOnlyAUser()
    {
        StubBackend backend;
        BackendClient client(backend.url(), backend.anonKey(), std::make_shared<FakeSecretStore>());

        const SignUpResult signedIn = await(client.signUp(email, password));
        QVERIFY(signedIn.session);
        QCOMPARE(client.currentUser()->id, *backend.userId(email));

        backend.setRequireEmailConfirmation(true);
        // A second client with its own empty store. On the first one the session from the earlier
        // sign-up would still be current, and the last check could not show that a pending sign-up
        // creates none.
        BackendClient other(backend.url(), backend.anonKey(), std::make_shared<FakeSecretStore>());
        const SignUpResult pending = await(other.signUp(QStringLiteral("new@example.com"), password));
        QVERIFY(!pending.session);
        QCOMPARE(pending.user->id, *backend.userId(QStringLiteral("new@example.com")));
        QVERIFY(!other.currentSession());
    }

    void refreshesBeforeTheTokenExpiresAndRotatesTheRefreshToken()
    {
        StubBackend backend;
        backend.addUser(email, password);
        // Short enough to see the refresh within the test. With a quarter of the lifetime as
        // margin, 3 s gives 750 ms, so the refresh falls due somewhat over two seconds after the
        // sign-in.
        backend.setTokenLifetime(3);
        auto secrets = std::make_shared<FakeSecretStore>();
        BackendClient client(backend.url(), backend.anonKey(), secrets);
        QList<AuthChangeEvent> events;
        QObject context;
        client.onAuthStateChange(&context, [&events](const AuthStateChange& change) { events.append(change.event); });

        QDateTime refreshAskedAt;
        // Notes when the refresh request arrives at the stub, picked out by its grant_type, since
        // the sign-in posts to the same path. The time is taken here because the waits below
        // notice the refresh only some time later.
        connect(&backend.server(), &StubHttpServer::requestReceived, &context,
                [&refreshAskedAt](const StubRequest& request) {
                    if (request.query.queryItemValue(QStringLiteral("grant_type")) == QLatin1String("refresh_token"))
                        refreshAskedAt = QDateTime::currentDateTimeUtc();
                });

        const BackendSession first = await(client.signIn(email, password));
        // Set after the sign-in and before the refresh, so the second token lasts an hour. With 3
        // s again, further refreshes would follow and the count could move past 1.
        backend.setTokenLifetime(3600);
        QTRY_COMPARE_WITH_TIMEOUT(backend.refreshCount(), 1, waitLimitMs);
        // The count belongs to the stub, so it can reach 1 while the reply is still on its way;
        // the client's own token has to be waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(client.currentSession()->accessToken != first.accessToken, waitLimitMs);
        QVERIFY2(refreshAskedAt < first.expiresAt, "refreshed only after the token expired");

        const BackendSession second = *client.currentSession();
        // A refresh token works once: the old one is dead after use. The store must therefore hold
        // the new one, or the next launch would offer a spent token and lose the session.
        QVERIFY(!backend.isLiveRefreshToken(first.refreshToken));
        QVERIFY(backend.isLiveRefreshToken(second.refreshToken));
        QCOMPARE(stored(*secrets)->refreshToken, second.refreshToken);
        QCOMPARE(events.last(), AuthChangeEvent::TokenRefreshed);
    }

    void aNewSessionsLifetimeCountsOnThisMachinesClock()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        BackendClient client(backend.url(), backend.anonKey(), std::make_shared<FakeSecretStore>());
        // This machine's clock runs three hours ahead of the backend's.
        QJsonObject answer = backend.issueSession(id);
        // The end as a clock three hours behind would state it: -10800 + 3600 = -7200, two hours
        // ago on this machine. Taken at its word, the new session would be expired on arrival; the
        // lifetime in the same answer has to be counted from the local time instead.
        answer.insert("expires_at", QDateTime::currentDateTimeUtc().addSecs(-3 * 3600 + 3600).toSecsSinceEpoch());
        backend.server().enqueue("POST", "/auth/v1/token", StubResponse::json(answer));

        const QDateTime before = QDateTime::currentDateTimeUtc();
        const BackendSession session = await(client.signIn(email, password));
        // One second of slack, since ends are kept in whole seconds. A sign-in at 12:00:00.7 may
        // be counted from 12:00:00 and end at 13:00:00, which is less than 3600 s after before but
        // more than 3599 s.
        QVERIFY(session.expiresAt >= before.addSecs(3599));
        QCOMPARE(await(client.session()).accessToken, session.accessToken);
        // Barrier: two more round trips; a refresh due at once would have gone out before them.
        (void)await(client.fetchSingleRow("profiles", "id", id.toString(QUuid::WithoutBraces)));
        await(client.resetPasswordForEmail(email));
        QCOMPARE(backend.refreshCount(), 0);
    }

    void handsOutOnlyFreshTokensWithOneRefreshForManyCallers()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        // Stored by an earlier run, with five seconds left: too close to hand out.
        QJsonObject old = backend.issueSession(id);
        old.insert("expires_at", QDateTime::currentDateTimeUtc().addSecs(5).toSecsSinceEpoch());
        secrets->write(BackendClient::defaultStorageKey, QJsonDocument(old).toJson());
        BackendClient client(backend.url(), backend.anonKey(), secrets);

        // Both calls are made before either is awaited, so the second finds the refresh of the
        // first still running and has to join it. Two separate refreshes would each spend the same
        // refresh token, and the later one would be refused.
        auto a = client.session();
        auto b = client.session();
        const BackendSession first = await(std::move(a));
        const BackendSession second = await(std::move(b));
        QCOMPARE(backend.refreshCount(), 1);
        QCOMPARE(first.accessToken, second.accessToken);
        QVERIFY(first.accessToken != old.value("access_token").toString());
        QVERIFY(backend.isValidAccessToken(first.accessToken));
    }

    void anExpiredStoredSessionIsRefreshedAtStart()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        // The second argument is the lifetime in seconds, so this session ended a minute ago; its
        // refresh token is still good.
        secrets->write(BackendClient::defaultStorageKey, QJsonDocument(backend.issueSession(id, -60)).toJson());

        BackendClient client(backend.url(), backend.anonKey(), secrets);
        QCOMPARE(client.currentUser()->id, id); // known before any request
        // No call here asks for a token: the client has to start the refresh by itself once it has
        // read an expired session.
        QTRY_COMPARE_WITH_TIMEOUT(backend.refreshCount(), 1, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(backend.isValidAccessToken(client.currentSession()->accessToken), waitLimitMs);
    }

    void aRefusedRefreshEndsTheSession()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        QJsonObject session = backend.issueSession(id, -60);
        // Not a token the stub has issued, so it answers the refresh with a refusal. That is a
        // definite verdict, unlike the missing answer in the next case, and so it ends the
        // session.
        session.insert("refresh_token", "revoked");
        secrets->write(BackendClient::defaultStorageKey, QJsonDocument(session).toJson());

        BackendClient client(backend.url(), backend.anonKey(), secrets);
        QList<AuthStateChange> changes;
        QObject context;
        client.onAuthStateChange(&context, [&changes](const AuthStateChange& change) { changes.append(change); });
        QTRY_VERIFY_WITH_TIMEOUT(!client.currentSession(), waitLimitMs);
        QCOMPARE(changes.last().event, AuthChangeEvent::SignedOut);
        QVERIFY(!changes.last().session);
        // The stored copy has to go too, or each launch would begin with a session that can no
        // longer be refreshed.
        QVERIFY(!secrets->stored(BackendClient::defaultStorageKey));
        QCOMPARE(awaitError<BackendError>(client.session()).description(), QStringLiteral("Not signed in"));
    }

    void aRefreshWithoutAnswerKeepsTheSession()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        secrets->write(BackendClient::defaultStorageKey, QJsonDocument(backend.issueSession(id, -60)).toJson());
        // Offline before the client exists, because an expired stored session is refreshed right
        // from the start and that first attempt must fail too.
        backend.goOffline();

        BackendClient client(backend.url(), backend.anonKey(), secrets);
        const auto error = awaitError<BackendError>(client.session());
        QCOMPARE(error.httpStatus(), 0);
        // Without an answer nobody has said that the session is over, so user and stored copy stay
        // and a later try can still succeed.
        QCOMPARE(client.currentUser()->id, id);
        QVERIFY(secrets->stored(BackendClient::defaultStorageKey));
    }

    // A refresh answered a byte at a time never idles: the exchange's own
    // limit ends it, so the drafts waiting on it hear of it, and the
    // session is kept for the next try.
    void aRefreshThatTricklesEndsAtTheExchangeLimit()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        secrets->write(BackendClient::defaultStorageKey, QJsonDocument(backend.issueSession(id, -60)).toJson());
        // 4000 bytes at 20 ms each would take about 80 s, far beyond the 500 ms limit set below,
        // so the exchange cannot finish in time.
        StubResponse trickling = StubResponse::text(QByteArray(4000, ' '), 200, "application/json");
        trickling.trickleMs = 20;
        backend.server().enqueue("POST", "/auth/v1/token", trickling);

        BackendClient client(backend.url(), backend.anonKey(), secrets);
        client.setExchangeTimeout(500);
        const auto error = awaitError<BackendError>(client.session());
        // The kind is checked, not just the failure: a refusal or a broken connection would also
        // give an error, but only timedOut shows that the limit ended the exchange.
        QCOMPARE(error.transportKind(), std::optional<HttpError::Kind>(HttpError::Kind::timedOut));
        QCOMPARE(client.currentUser()->id, id);
        QVERIFY(secrets->stored(BackendClient::defaultStorageKey));
    }

    void signOut_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("signedOut");
        QTest::newRow("done") << 204 << true;
        // A session the backend does not know has nothing left to end, so a 404 counts as signed
        // out. After a 500 it may still be live, and the user must be able to try again.
        QTest::newRow("session unknown to the backend") << 404 << true;
        QTest::newRow("backend failure") << 500 << false;
    }

    void signOut()
    {
        QFETCH(int, status);
        QFETCH(bool, signedOut);
        StubBackend backend;
        backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        BackendClient client(backend.url(), backend.anonKey(), secrets);
        const BackendSession session = await(client.signIn(email, password));
        // 204 is what the stub answers by itself; only the other statuses need a queued reply.
        if (status != 204)
            backend.server().enqueue("POST", "/auth/v1/logout", StubResponse::json(QJsonObject{{"msg", "nope"}}, status));

        if (signedOut) {
            await(client.signOut());
            QVERIFY(!client.currentSession());
            QVERIFY(!secrets->stored(BackendClient::defaultStorageKey));
        } else {
            QCOMPARE(awaitError<BackendError>(client.signOut()).httpStatus(), status);
            QVERIFY(client.currentSession());
            QVERIFY(secrets->stored(BackendClient::defaultStorageKey));
        }
        const StubRequest request = backend.server().requests(QStringLiteral("/auth/v1/logout")).constFirst();
        QCOMPARE(request.header("authorization"), "Bearer " + session.accessToken.toUtf8());
        QCOMPARE(request.query.queryItemValue(QStringLiteral("scope")), QStringLiteral("global"));
        // A queued reply takes the place of the stub's own handling, so the access token is really
        // revoked only in the 204 row.
        if (status == 204)
            QVERIFY(!backend.isValidAccessToken(session.accessToken));
        QVERIFY2(headerFault(backend).isEmpty(), qPrintable(headerFault(backend)));
    }

    void aSignOutWhoseRefreshFailsKeepsTheSession()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        auto secrets = std::make_shared<FakeSecretStore>();
        // Five seconds left: too close to its end to be used as it is.
        QJsonObject stored = backend.issueSession(id);
        // Changes the end only. The local name hides the helper stored() in this slot, so the
        // checks below ask the secret store directly.
        stored.insert("expires_at", QDateTime::currentDateTimeUtc().addSecs(5).toSecsSinceEpoch());
        secrets->write(BackendClient::defaultStorageKey, QJsonDocument(stored).toJson());
        BackendClient client(backend.url(), backend.anonKey(), secrets);
        // Meets the refresh that the sign-out needs first. Its failure has to come back as the
        // sign-out's own error, with the logout request not sent at all.
        backend.server().enqueue("POST", "/auth/v1/token", StubResponse::json(QJsonObject{{"msg", "Internal server error"}}, 500));

        QCOMPARE(awaitError<BackendError>(client.signOut()).httpStatus(), 500);
        QVERIFY(client.currentSession());
        QVERIFY(secrets->stored(BackendClient::defaultStorageKey));
        QCOMPARE(backend.server().requestCount(QStringLiteral("/auth/v1/logout")), 0);
    }

    void oneRowQuery()
    {
        StubBackend backend;
        const QUuid id = backend.addUser(email, password);
        BackendClient client(backend.url(), backend.anonKey(), std::make_shared<FakeSecretStore>());
        const BackendSession session = await(client.signIn(email, password));

        const QJsonObject row = await(client.fetchSingleRow("profiles", "id", id.toString(QUuid::WithoutBraces)));
        QCOMPARE(json::parseUuid(row.value("id")), std::optional<QUuid>(id));
        const StubRequest request = backend.server().requests(QStringLiteral("/rest/v1/profiles")).constFirst();
        QCOMPARE(request.method, QByteArray("GET"));
        // This media type asks PostgREST for one bare object instead of an array. When the filter
        // does not match exactly one row, it answers 406 with the code PGRST116, which the removed
        // profile brings about below.
        QCOMPARE(request.header("accept"), QByteArray("application/vnd.pgrst.object+json"));
        QCOMPARE(request.header("authorization"), "Bearer " + session.accessToken.toUtf8());
        QCOMPARE(request.query.queryItemValue("id"), "eq." + id.toString(QUuid::WithoutBraces));
        QCOMPARE(request.query.queryItemValue("select"), QStringLiteral("*"));

        backend.removeProfile(id);
        const auto error = awaitError<BackendError>(client.fetchSingleRow("profiles", "id", id.toString(QUuid::WithoutBraces)));
        QCOMPARE(error.httpStatus(), 406);
        QCOMPARE(error.errorCode(), QStringLiteral("PGRST116"));

        // Filter text goes out percent-encoded, never as query syntax.
        (void)awaitError<BackendError>(client.fetchSingleRow("profiles", "id", "x&select=email#"));
        const StubRequest odd = backend.server().requests(QStringLiteral("/rest/v1/profiles")).constLast();
        // The default decoding of QUrlQuery leaves delimiters such as & and # percent-encoded;
        // FullyDecoded is needed to compare with the text as the caller gave it.
        QCOMPARE(odd.query.queryItemValue("id", QUrl::FullyDecoded), QStringLiteral("eq.x&select=email#"));
        // Had the & gone out raw, a second select item with the value email would show up here.
        QCOMPARE(odd.query.allQueryItemValues("select"), QStringList{"*"});

        (void)await(client.refreshSession());
        await(client.resetPasswordForEmail(email));
        // By now sign-in, row queries, a refresh and a password reset have all been recorded, so
        // this one check covers the headers of each kind.
        QVERIFY2(headerFault(backend).isEmpty(), qPrintable(headerFault(backend)));
    }
};

CARDORA_TEST(BackendClientTest)
#include "BackendClientTest.moc"
