/*
 * Drives the account service against a stub backend and checks what a caller can see of it:
 * session, profile, cache file, analytics identity and errors. The rig keeps backend, secret store
 * and cache file across calls of start(), so a second start() plays the next launch with whatever
 * the first one left behind. Work that goes on after an awaited call is followed through the log,
 * and tests wait for launchLine or authLine before they count requests or change the state again.
 * Where nothing more may be requested, a test makes one known request as a barrier and counts up
 * to it.
 */
#include "AccountRig.h"
#include "AsyncWait.h"
#include "LogCapture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "account/AuthenticationError.h"
#include "base/Json.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Both lines mark the end of a cache refresh that runs in the background, one after a launch and
// one after a sign-in. Tests wait for them, so a changed wording in the service shows up here as a
// timeout.
const QString launchLine = QStringLiteral("✅ [4hr Cache] Refreshed cache on app launch/session init");
const QString authLine = QStringLiteral("✅ [4hr Cache] Refreshed cache on authentication");
} // namespace

// Each test builds its own rig, so none depends on what another left behind or on the order they
// run in.
class SupabaseServiceTest : public QObject {
    Q_OBJECT

private slots:
    void signInLoadsTheProfileCachesItAndIdentifiesTheUser()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        QSignalSpy authenticated(&service, &SupabaseService::isAuthenticatedChanged);
        LogCapture log;

        await(service.signIn(AccountRig::email, AccountRig::password));
        QVERIFY(service.isAuthenticated());
        // One signal for the whole sign-in: loading the profile and filling the cache must not
        // announce the user a second time.
        QCOMPARE(authenticated.size(), 1);
        QCOMPARE(service.currentUser()->id, rig.userId);
        QVERIFY(service.userProfile());
        QCOMPARE(service.userProfile()->id, rig.userId);
        QCOMPARE(service.userProfile()->email, AccountRig::email);
        // The backend's microsecond timestamps are read, not replaced by "now".
        const QString created = rig.backend.profileRow(rig.userId).value("created_at").toString();
        // This guards the test data: with whole seconds, the comparison below would pass without a
        // fraction ever being read.
        QVERIFY2(created.contains(u'.') && created.endsWith(QStringLiteral("+00:00")), qPrintable(created));
        QCOMPARE(service.userProfile()->createdAt, json::parseIsoDate(created).value());
        QVERIFY(QFile::exists(rig.cacheFile()));
        QVERIFY(log.contains(QStringLiteral("✅ Updated auth cache with profile data")));
        QVERIFY(log.contains(QStringLiteral("✅ Auth cache populated after login")));
        QVERIFY(log.contains(QStringLiteral("📊 [Analytics] User identified: ") + AccountRig::email));

        // The event travels apart from the sign-in, which may return before the backend has
        // received it.
        QTRY_VERIFY_WITH_TIMEOUT(!rig.analyticsEvents().isEmpty(), waitLimitMs);
        const QJsonObject identify = rig.analyticsEvents().constFirst();
        QCOMPARE(identify.value("event").toString(), QStringLiteral("$identify"));
        // The backend's user id serves as the analytics identity, in the event sent and in the
        // client's own state below.
        QCOMPARE(identify.value("distinct_id").toString(), json::uuidString(rig.userId));
        QCOMPARE(identify.value("api_key").toString(), QStringLiteral("phc_test"));
        // The outer parentheses keep the comma of the initializer from splitting the macro's
        // arguments.
        QCOMPARE(identify.value("properties").toObject().value("$set").toObject(),
                 (QJsonObject{{"email", AccountRig::email}}));
        QVERIFY(json::parseIsoDate(identify.value("timestamp").toString()));
        QCOMPARE(rig.analytics->distinctId(), json::uuidString(rig.userId));

        QTRY_VERIFY_WITH_TIMEOUT(log.contains(authLine), waitLimitMs);
    }

    void credentialErrors_data()
    {
        // Error bodies come in two forms: error_code with msg, and error with error_description.
        // In the older form invalid_grant alone does not decide: with "Bad login" it means wrong
        // credentials, with "Email not confirmed" it becomes a network error that keeps the
        // sentence.
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("description");
        QTest::newRow("current form") << QJsonObject{{"error_code", "invalid_credentials"}, {"msg", "Invalid login credentials"}}
                                      << 400 << "Invalid email or password";
        QTest::newRow("older form") << QJsonObject{{"error", "invalid_grant"}, {"error_description", "Invalid login credentials"}}
                                    << 400 << "Invalid email or password";
        QTest::newRow("code without the word") << QJsonObject{{"error_code", "invalid_credentials"}, {"msg", "Wrong e-mail or password"}}
                                               << 400 << "Invalid email or password";
        QTest::newRow("older code without the word") << QJsonObject{{"error", "invalid_grant"}, {"error_description", "Bad login"}}
                                                     << 400 << "Invalid email or password";
        // From here on no row is a credential refusal. Whatever the status, the backend's sentence
        // must come through behind "Network error: ", so that the user learns of a rate limit or
        // an unconfirmed address.
        QTest::newRow("other failure") << QJsonObject{{"error_code", "unexpected_failure"}, {"msg", "Database error querying schema"}}
                                       << 500 << "Network error: Database error querying schema";
        QTest::newRow("rate limit") << QJsonObject{{"error_code", "over_request_rate_limit"}, {"msg", "Request rate limit reached"}}
                                    << 429 << "Network error: Request rate limit reached";
        QTest::newRow("address not confirmed") << QJsonObject{{"error_code", "email_not_confirmed"}, {"msg", "Email not confirmed"}}
                                               << 400 << "Network error: Email not confirmed";
        QTest::newRow("address not confirmed, older form")
            << QJsonObject{{"error", "invalid_grant"}, {"error_description", "Email not confirmed"}} << 400
            << "Network error: Email not confirmed";
        // Decided by the code, whatever the sentence says.
        QTest::newRow("the word without a credential code") << QJsonObject{{"msg", "Invalid API key"}}
                                                            << 401 << "Network error: Invalid API key";
    }

    void credentialErrors()
    {
        QFETCH(QJsonObject, body);
        QFETCH(int, status);
        QFETCH(QString, description);
        AccountRig rig;
        SupabaseService& service = rig.start();
        // The queued answer takes the place of the backend's own verdict, so the password below
        // does not matter.
        rig.backend.server().enqueue("POST", "/auth/v1/token", StubResponse::json(body, status));
        const auto error = awaitError<AuthenticationError>(service.signIn(AccountRig::email, "whatever"));
        QCOMPARE(error.description(), description);
        QVERIFY(!service.isAuthenticated());
    }

    void refusedSignInsKeepTheBackendsCodeAndMessage()
    {
        AccountRig rig;
        rig.backend.setRequireEmailConfirmation(true);
        SupabaseService& service = rig.start();
        // With confirmation required this creates the account but no session, and the sign-in
        // below is refused although the password is right.
        await(service.signUp(QStringLiteral("new@example.com"), QStringLiteral("secret1")));

        const auto unconfirmed = awaitError<AuthenticationError>(service.signIn("new@example.com", "secret1"));
        QCOMPARE(unconfirmed.kind(), AuthenticationError::Kind::NetworkError);
        QCOMPARE(unconfirmed.code(), QStringLiteral("email_not_confirmed"));
        QCOMPARE(unconfirmed.message(), QStringLiteral("Email not confirmed"));
        QCOMPARE(unconfirmed.description(), QStringLiteral("Network error: Email not confirmed"));

        // The rig's address belongs to an existing, confirmed account, so the password is the only
        // thing wrong here.
        const auto wrong = awaitError<AuthenticationError>(service.signIn(AccountRig::email, "wrong password"));
        QCOMPARE(wrong.kind(), AuthenticationError::Kind::InvalidCredentials);
        QCOMPARE(wrong.code(), QStringLiteral("invalid_credentials"));
        QCOMPARE(wrong.message(), QStringLiteral("Invalid login credentials"));

        // Without an answer there is no backend code to pass on. The code must then be empty,
        // while the description keeps its form of prefix and message.
        rig.backend.goOffline();
        const auto offline = awaitError<AuthenticationError>(service.resetPassword(AccountRig::email));
        QVERIFY(offline.code().isEmpty());
        QCOMPARE(offline.description(), QStringLiteral("Network error: ") + offline.message());
    }

    void wrongPasswordAgainstTheBackend()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        const auto error = awaitError<AuthenticationError>(service.signIn(AccountRig::email, "wrong password"));
        QCOMPARE(error.kind(), AuthenticationError::Kind::InvalidCredentials);
        QVERIFY(!service.isAuthenticated());
        // A refused sign-in must leave nothing in the secret store, where the next launch would
        // look for a session.
        QVERIFY(rig.secrets->values().isEmpty());
    }

    void withoutNetworkEveryCallIsANetworkError()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        rig.backend.goOffline();
        const auto signIn = awaitError<AuthenticationError>(service.signIn(AccountRig::email, AccountRig::password));
        QCOMPARE(signIn.kind(), AuthenticationError::Kind::NetworkError);
        // "Network error: " is 15 characters long, so a size above 15 shows that a reason follows
        // the prefix.
        QVERIFY2(signIn.description().startsWith(QStringLiteral("Network error: ")) && signIn.description().size() > 15,
                 qPrintable(signIn.description()));
        QCOMPARE(awaitError<AuthenticationError>(service.signUp("x@example.com", "secret1")).kind(),
                 AuthenticationError::Kind::NetworkError);
        QCOMPARE(awaitError<AuthenticationError>(service.resetPassword(AccountRig::email)).kind(),
                 AuthenticationError::Kind::NetworkError);
    }

    void signUpThatSignsIn()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        // Without confirmation the sign-up itself brings a session. The profile is loaded by the
        // time the wait ends, so it can be read without a further wait.
        await(service.signUp(QStringLiteral("new@example.com"), QStringLiteral("secret1")));
        QVERIFY(service.isAuthenticated());
        QCOMPARE(service.userProfile()->email, QStringLiteral("new@example.com"));
        // The whole body is compared, so an additional field would fail the test as well.
        QCOMPARE(rig.backend.server().requests("/auth/v1/signup").constFirst().json(),
                 (QJsonObject{{"email", "new@example.com"}, {"password", "secret1"}}));
    }

    void signUpThatNeedsConfirmation()
    {
        AccountRig rig;
        rig.backend.setRequireEmailConfirmation(true);
        SupabaseService& service = rig.start();
        LogCapture log;
        // This ends without an error although nobody is signed in: a caller has to ask
        // isAuthenticated() to tell the two kinds of sign-up apart.
        await(service.signUp(QStringLiteral("new@example.com"), QStringLiteral("secret1")));
        QVERIFY(!service.isAuthenticated());
        QVERIFY(!service.userProfile());
        // The profile load follows the sign-up even without a session, and stops here for want of
        // a user.
        QVERIFY(log.contains(QStringLiteral("❌ loadUserProfile: No current user")));
    }

    void signUpRefused()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        // The rig's address is registered from the start, so the backend refuses it and its
        // sentence becomes the description.
        const auto error = awaitError<AuthenticationError>(service.signUp(AccountRig::email, "secret1"));
        QCOMPARE(error.description(), QStringLiteral("Network error: User already registered"));
    }

    void passwordResetSendsTheAddressUnchanged()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        // Trimming would take the blanks at both ends and lower-casing the capitals; either would
        // fail the exact comparison below.
        await(service.resetPassword(QStringLiteral(" Ada@Example.com ")));
        QCOMPARE(rig.backend.recoveryEmails(), QStringList{QStringLiteral(" Ada@Example.com ")});

        // Queued only now, because the queued answer goes to the next request for this path, and
        // the reset above had to succeed.
        rig.backend.server().enqueue("POST", "/auth/v1/recover",
                                     StubResponse::json(QJsonObject{{"msg", "For security purposes, you can only request this after 60 seconds."}}, 429));
        QCOMPARE(awaitError<AuthenticationError>(service.resetPassword(AccountRig::email)).description(),
                 QStringLiteral("Network error: For security purposes, you can only request this after 60 seconds."));
    }

    void signOutClearsEverything()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        LogCapture log;
        await(service.signIn(AccountRig::email, AccountRig::password));
        // Lets the refresh started by the sign-in finish, so that it cannot write the cache file
        // while the sign-out is being checked.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(authLine), waitLimitMs);
        const QString identified = rig.analytics->distinctId();

        await(service.signOut());
        QVERIFY(!service.isAuthenticated());
        QVERIFY(!service.currentUser());
        QVERIFY(!service.userProfile());
        QVERIFY(!QFile::exists(rig.cacheFile()));
        // Only the difference from the old identity is required; the test leaves open what the new
        // one looks like.
        QVERIFY(rig.analytics->distinctId() != identified);
        QVERIFY(log.contains(QStringLiteral("📊 [Analytics] User identity reset")));
        QVERIFY(rig.secrets->values().isEmpty());

        // The next launch is signed out and asks nothing of the backend.
        rig.backend.server().clearRequests();
        SupabaseService& next = rig.start();
        QVERIFY(!next.isAuthenticated());
        // Barrier: a request made now arrives after anything the launch started.
        await(next.storedSessionKnown());
        await(next.resetPassword(AccountRig::email));
        // One request in all and one for the reset: together they leave no room for a request from
        // the launch.
        QCOMPARE(rig.backend.server().requestCount(), 1);
        QCOMPARE(rig.backend.server().requestCount("/auth/v1/recover"), 1);
    }

    // A session the store did not keep is told once: at the change that was
    // not kept, once it has settled, and at no later one until a change is
    // kept (the store read its file again); a refusal after that is told
    // again.
    void aSessionChangeNotKeptIsToldOnce()
    {
        AccountRig rig;
        auto store = std::make_shared<UnreadableSecretStore>();
        store->refusing = false;
        // The store is exchanged before start(), so that the service works with this one from the
        // beginning.
        rig.secrets = store;
        SupabaseService& service = rig.start();
        await(service.signIn(AccountRig::email, AccountRig::password));
        // The sign-in may end before the store has settled the change; only after this wait do the
        // answers about keeping it hold.
        await(service.sessionStored());
        QVERIFY(!service.firstSessionChangeNotKept());

        store->refusing = true;
        await(service.signOut());
        await(service.sessionStored());
        QVERIFY(!service.isAuthenticated());
        // The removal was refused, so the session is still stored although the user is signed out.
        // This is the case the user has to be told of.
        QVERIFY(store->stored(BackendClient::defaultStorageKey));
        // Asking uses up the notice: the first call gives true and the second false, with no
        // change in between.
        QVERIFY(service.firstSessionChangeNotKept());
        QVERIFY(!service.firstSessionChangeNotKept());
        await(service.signIn(AccountRig::email, AccountRig::password));
        await(service.sessionStored());
        // A second refusal in a row stays quiet here, while lastSessionChangeKept() goes on
        // reporting the state of the latest change.
        QVERIFY(!service.firstSessionChangeNotKept());
        QVERIFY(!service.lastSessionChangeKept());

        // One kept change arms the notice again. The sequence is refused (told), refused (quiet),
        // kept, refused (told).
        store->refusing = false;
        await(service.signOut());
        await(service.sessionStored());
        QVERIFY(service.lastSessionChangeKept());
        QVERIFY(!service.firstSessionChangeNotKept());
        store->refusing = true;
        await(service.signIn(AccountRig::email, AccountRig::password));
        await(service.sessionStored());
        QVERIFY(!service.lastSessionChangeKept());
        QVERIFY(service.firstSessionChangeNotKept());
        QVERIFY(!service.firstSessionChangeNotKept());
    }

    void aFailedSignOutLeavesTheUserSignedIn_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("backend error") << false;
        QTest::newRow("offline") << true;
    }

    void aFailedSignOutLeavesTheUserSignedIn()
    {
        QFETCH(bool, offline);
        AccountRig rig;
        SupabaseService& service = rig.start();
        LogCapture log;
        await(service.signIn(AccountRig::email, AccountRig::password));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(authLine), waitLimitMs);
        const QString identified = rig.analytics->distinctId();

        if (offline)
            rig.backend.goOffline();
        else
            rig.backend.server().enqueue("POST", "/auth/v1/logout",
                                         StubResponse::json(QJsonObject{{"msg", "Internal server error"}}, 500));
        // signOut() fails with a BackendError, where signIn(), signUp() and resetPassword() fail
        // with an AuthenticationError. Code that handles all four needs to expect both types.
        const auto error = awaitError<BackendError>(service.signOut());
        // Offline there is no HTTP answer and the status is 0; the queued answer gives 500.
        QCOMPARE(error.httpStatus(), offline ? 0 : 500);
        // Session, profile, cache file and analytics identity must all stay. A sign-out that
        // cleared some of them before the backend had agreed would leave the user half signed out.
        QVERIFY(service.isAuthenticated());
        QVERIFY(service.userProfile());
        QVERIFY(QFile::exists(rig.cacheFile()));
        QCOMPARE(rig.analytics->distinctId(), identified);
    }

    void theSessionSurvivesARestart()
    {
        AccountRig rig;
        {
            // The block keeps this reference from being used after the second start().
            SupabaseService& first = rig.start();
            await(first.signIn(AccountRig::email, AccountRig::password));
        }
        rig.backend.server().clearRequests();
        LogCapture log;
        SupabaseService& service = rig.start();
        // Known before any request is answered.
        QVERIFY(service.isAuthenticated());
        QCOMPARE(service.currentUser()->id, rig.userId);
        // The stored session carries the user's id but not the profile, which takes a request to
        // the backend.
        QVERIFY(!service.userProfile());

        QTRY_VERIFY_WITH_TIMEOUT(log.contains(launchLine), waitLimitMs);
        QCOMPARE(service.userProfile()->id, rig.userId);
        QVERIFY(QFile::exists(rig.cacheFile()));
    }

    void aSlowKeychainLeavesTheUserSignedOutUntilItAnswers()
    {
        AccountRig rig;
        // Put straight into the store, the session needs no sign-in, and the request count below
        // can start from zero.
        rig.storeSession(rig.backend.issueSession(rig.userId));
        QDir().mkpath(rig.environment.appData());
        {
            QFile file(rig.cacheFile());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The content is of no matter: the test only looks at whether the file is still there.
            file.write("{}");
        }
        // Held before start(), so the launch cannot learn of the session until releaseReads().
        rig.secrets->holdReads();
        LogCapture log;
        SupabaseService& service = rig.start();
        QSignalSpy authenticated(&service, &SupabaseService::isAuthenticatedChanged);
        QVERIFY(!service.isAuthenticated());
        QVERIFY(!service.currentUser());
        // Not knowing yet is not being signed out: the cache stays.
        QVERIFY(QFile::exists(rig.cacheFile()));
        // Until the store has answered there is no token to send, so the backend must not be asked
        // for anything.
        QCOMPARE(rig.backend.server().requestCount(), 0);

        rig.secrets->releaseReads();
        await(service.storedSessionKnown());
        QVERIFY(service.isAuthenticated());
        // The spy was set up after start(), so this one change is the store's answer arriving.
        QCOMPARE(authenticated.size(), 1);
        QCOMPARE(service.currentUser()->id, rig.userId);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(launchLine), waitLimitMs);
        QCOMPARE(service.userProfile()->id, rig.userId);
    }

    void aShortLivedTokenIsNotRefreshedByTheProfileLoadItCauses()
    {
        AccountRig rig;
        // As long as the margin the client once kept: every token looked spent.
        rig.backend.setTokenLifetime(10);
        SupabaseService& service = rig.start();
        LogCapture log;
        await(service.signIn(AccountRig::email, AccountRig::password));
        // Barrier: the profile load and cache refresh the sign-in started.
        QTRY_COMPARE_WITH_TIMEOUT(log.count(authLine), 1, waitLimitMs);
        // Had the token counted as spent, the profile load would have refreshed it, and the new
        // token could have set off another load.
        QCOMPARE(rig.backend.refreshCount(), 0);

        // The sign-in has already loaded the profile, how often is left open here. Only the
        // difference counts: with 2 rows before, there must be 3 at the end.
        const qsizetype rowsBefore = rig.backend.server().requests("/rest/v1/profiles").size();
        const BackendSession refreshed = await(service.client().refreshSession());
        // A new token for the same user reloads nothing. Barrier: a profile
        // load asked for now is the only one after the refresh.
        await(service.loadUserProfile());
        QCOMPARE(log.count(authLine), 1);
        QCOMPARE(rig.backend.refreshCount(), 1);
        const auto rows = rig.backend.server().requests("/rest/v1/profiles");
        QCOMPARE(rows.size(), rowsBefore + 1);
        // The load after the refresh must carry the new token and not the one from the sign-in.
        QCOMPARE(rows.constLast().header("authorization"), "Bearer " + refreshed.accessToken.toUtf8());
    }

    void anExpiredStoredSessionIsRefreshedAtLaunch()
    {
        AccountRig rig;
        // A negative lifetime makes the session expired from the moment it is issued, while its
        // refresh token still works.
        rig.storeSession(rig.backend.issueSession(rig.userId, -120));
        LogCapture log;
        SupabaseService& service = rig.start();
        QVERIFY(service.isAuthenticated());
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(launchLine), waitLimitMs);
        // The launch loads the profile more than once, yet one refresh has to serve all those
        // requests.
        QCOMPARE(rig.backend.refreshCount(), 1);
        QVERIFY(service.userProfile());
        const auto rows = rig.backend.server().requests("/rest/v1/profiles");
        QVERIFY(!rows.isEmpty());
        // Every profile request is checked, not only the last, so none may have gone out with a
        // token the backend rejects. "Bearer " has 7 characters, and mid(7) leaves the token
        // behind it.
        for (const auto& request : rows)
            QVERIFY(rig.backend.isValidAccessToken(QString::fromUtf8(request.header("authorization").mid(7))));
    }

    void aSessionGoneAtLaunchClearsTheCache()
    {
        AccountRig rig;
        QJsonObject session = rig.backend.issueSession(rig.userId, -120);
        // The access token has expired and this refresh token is not one the backend issued, so
        // the session can be neither used nor renewed.
        session.insert("refresh_token", "revoked");
        rig.storeSession(session);
        {
            QFile file(rig.cacheFile());
            QDir().mkpath(rig.environment.appData());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{}");
        }
        LogCapture log;
        SupabaseService& service = rig.start();
        // The launch first goes by the stored session without asking the backend; only the refused
        // refresh ends it.
        QVERIFY(service.isAuthenticated());
        QTRY_VERIFY_WITH_TIMEOUT(!service.isAuthenticated(), waitLimitMs);
        QVERIFY(!service.currentUser());
        QVERIFY(!service.userProfile());
        // The file may go a little later than the session, hence a wait of its own.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(rig.cacheFile()), waitLimitMs);
        // The launch loads the profile twice over (for the session found,
        // and for the launch); both end, refused, before the service goes.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("⚠️ [4hr Cache] Failed to refresh cache on authentication"))
                                     && log.contains(QStringLiteral("⚠️ [4hr Cache] Failed to refresh cache on app launch")),
                                 waitLimitMs);
    }

    void aUserWithoutProfileRow()
    {
        AccountRig rig;
        rig.backend.removeProfile(rig.userId);
        SupabaseService& service = rig.start();
        LogCapture log;
        await(service.signIn(AccountRig::email, AccountRig::password));
        // A missing profile does not fail the sign-in: the error is only logged, and callers must
        // expect a signed-in user whose userProfile() is empty.
        QVERIFY(service.isAuthenticated());
        QVERIFY(!service.userProfile());
        // The position is needed because the two detail lines have to follow directly. PGRST116 is
        // PostgREST's code for a result that is not exactly one row.
        const int at = int(log.lines().indexOf(QRegularExpression(QStringLiteral("^❌ Error loading user profile: .*PGRST116.*"))));
        QVERIFY2(at >= 0, qPrintable(log.lines().join('\n')));
        // value() gives an empty string past the end of the list, so a log that stops early fails
        // the comparison instead of running out of range.
        QCOMPARE(log.lines().value(at + 1), QStringLiteral("   User ID: ") + json::uuidString(rig.userId));
        QCOMPARE(log.lines().value(at + 2),
                 QStringLiteral("   Error details: JSON object requested, multiple (or no) rows returned"));
        // Identifying the user depends on a loaded profile, so without one no event may be sent.
        QVERIFY(rig.analyticsEvents().isEmpty());
    }

    void aProfileArrivingAfterSignOutIsDropped()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        LogCapture log;
        await(service.signIn(AccountRig::email, AccountRig::password));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(authLine), waitLimitMs);

        // The profile answer comes late; the user signs out meanwhile.
        auto slowRow = StubResponse::json(rig.backend.profileRow(rig.userId));
        // A held answer waits for releaseHeld(), which fixes the order of events without relying
        // on delays.
        slowRow.held = true;
        rig.backend.server().enqueue("GET", "/rest/v1/profiles", slowRow);
        // Not awaited yet: its answer is being held, so waiting here would not end.
        auto load = service.loadUserProfile();
        // The request must have reached the backend before the sign-out; otherwise the load might
        // find no user and stop early, which is a different case.
        QTRY_COMPARE_WITH_TIMEOUT(rig.backend.server().heldCount(), 1, waitLimitMs);
        await(service.signOut());
        // The 1 confirms that the answer was still being held when the sign-out had finished.
        QCOMPARE(rig.backend.server().releaseHeld(), 1);
        // Only when the load has ended is it certain that the late profile reached neither the
        // service nor the cache file, so both checks come after it.
        await(std::move(load));
        QVERIFY(!service.userProfile());
        QVERIFY(!QFile::exists(rig.cacheFile()));
    }
};

CARDORA_TEST(SupabaseServiceTest)
#include "SupabaseServiceTest.moc"
