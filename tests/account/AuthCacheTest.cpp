/*
 * Checks the cache that keeps the signed-in user's id and email in a JSON file with an expiry
 * time. Each test starts a service on a fresh AccountRig, then either refreshes the cache through
 * the stub backend or writes the file by hand and reads it back. Signing in starts a cache refresh
 * of its own in the background, so tests that count requests or replace the file first wait for
 * that one to settle. Much of the behaviour shows only in the log, so LogCapture objects are
 * created just before the step they watch.
 */
#include "AccountRig.h"
#include "AsyncWait.h"
#include "FileBytes.h"
#include "LogCapture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "account/AuthCacheError.h"
#include "base/Json.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Makes the text of a cache file. cachedAt defaults to a fixed moment in the past, so a test can
// vary the expiry alone.
QByteArray cacheJson(const QString& expiresAt, const QString& cachedAt = QStringLiteral("2024-05-01T12:34:56Z"))
{
    return QJsonDocument(QJsonObject{{"userId", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"},
                                     {"email", "ada@example.com"},
                                     {"cachedAt", cachedAt},
                                     {"expiresAt", expiresAt}})
        .toJson();
}
} // namespace

class AuthCacheTest : public QObject {
    Q_OBJECT

private slots:
    void refreshWritesTheRecordOfTheSignedInUser()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        await(service.signIn(AccountRig::email, AccountRig::password));

        // One second of slack, because the times are stored in whole seconds: a record made at
        // 12:00:00.7 may say 12:00:00, which is before the unrounded start.
        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        const CachedAuthData data = await(service.authCache().refreshCache());
        QCOMPARE(data.userId, rig.userId);
        QCOMPARE(data.email, AccountRig::email);
        QVERIFY(data.cachedAt >= before && data.cachedAt <= QDateTime::currentDateTimeUtc());
        // 14400 seconds are 4 × 3600, a lifetime of four hours.
        QCOMPARE(data.cachedAt.secsTo(data.expiresAt), qint64(14400));

        const QByteArray text = readFile(rig.cacheFile());
        const QJsonObject object = json::parseObject(text).value();
        QCOMPARE(object.keys(), (QStringList{"cachedAt", "email", "expiresAt", "userId"}));
        QCOMPARE(object.value("userId").toString(), json::uuidString(rig.userId));
        QCOMPARE(object.value("cachedAt").toString(), json::isoDate(data.cachedAt));
        QCOMPARE(object.value("expiresAt").toString(), json::isoDate(data.expiresAt));
        // Looks at the raw text, because the parsed object sorts its keys and would hide a
        // different order in the file.
        QVERIFY(text.indexOf("cachedAt") < text.indexOf("email") && text.indexOf("expiresAt") < text.indexOf("userId"));
        QVERIFY(text.contains('\n')); // pretty-printed

        LogCapture log;
        // Equality with the returned record shows that no part of it, the times included, is lost
        // on the way through the file.
        QCOMPARE(service.authCache().getCachedData(), std::optional<CachedAuthData>(data));
        QVERIFY(log.contains(QStringLiteral("✅ Using cached auth data (expires at ")));
    }

    // The row at -1 sits just past the limit, the one at -86400 a whole day past it.
    void validUntilItsExpiry_data()
    {
        QTest::addColumn<int>("secondsLeft");
        QTest::addColumn<bool>("valid");
        QTest::newRow("an hour left") << 3600 << true;
        QTest::newRow("expired") << -1 << false;
        QTest::newRow("long expired") << -86400 << false;
    }

    void validUntilItsExpiry()
    {
        QFETCH(int, secondsLeft);
        QFETCH(bool, valid);
        AccountRig rig;
        SupabaseService& service = rig.start();
        const QDateTime expiresAt = QDateTime::currentDateTimeUtc().addSecs(secondsLeft);
        // Nobody is signed in here, so reading depends on the file alone. The fixed cachedAt is
        // far more than four hours old, yet the first row is valid: expiresAt decides.
        writeFile(rig.cacheFile(), cacheJson(json::isoDate(expiresAt)));

        LogCapture log;
        QCOMPARE(service.authCache().getCachedData().has_value(), valid);
        QCOMPARE(log.contains(QStringLiteral("🕐 Cache expired at ")), !valid);
        // Reading an expired record does not delete its file.
        QVERIFY(QFile::exists(rig.cacheFile()));
    }

    // Each row spoils one thing. The second lacks expiresAt, and the last two expire in the far
    // future, so they can be turned down for their format but not for their age.
    void unreadableFilesReadAsNoRecord_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not json") << QByteArray("{ nope");
        QTest::newRow("missing key") << QByteArray(R"({"userId":"3F2504E0-4F89-11D3-9A0C-0305E82C3301","email":"a@b.c","cachedAt":"2024-05-01T12:34:56Z"})");
        QTest::newRow("fractional seconds") << cacheJson("2999-05-01T12:34:56.123Z");
        QTest::newRow("bad uuid") << QByteArray(cacheJson("2999-05-01T12:34:56Z")).replace("3F2504E0", "XXXX");
    }

    void unreadableFilesReadAsNoRecord()
    {
        QFETCH(QByteArray, content);
        AccountRig rig;
        SupabaseService& service = rig.start();
        writeFile(rig.cacheFile(), content);
        LogCapture log;
        QVERIFY(!service.authCache().getCachedData());
        // An unreadable file costs one log line and no exception.
        QCOMPARE(log.count(QStringLiteral("⚠️ Error reading auth cache: ")), 1);
        QCOMPARE(readFile(rig.cacheFile()), content); // left in place
    }

    // A missing file is the normal state before the first refresh, so it logs nothing, unlike a
    // damaged one. Clearing logs its line even with nothing to remove.
    void noFileIsQuietAndClearingAlwaysLogs()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        LogCapture log;
        QVERIFY(!service.authCache().getCachedData());
        QVERIFY(log.lines().isEmpty());
        service.authCache().clearCache();
        QCOMPARE(log.lines(), QStringList{QStringLiteral("🗑️ Cache cleared")});
    }

    void refreshNeedsAUserAndAProfile()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        // No one has signed in yet, so this fails for want of a user, before the profile matters.
        QCOMPARE(awaitError<AuthCacheError>(service.authCache().refreshCache()).description(),
                 QStringLiteral("User not authenticated"));

        // Removed before signing in, as the refresh that follows a sign-in would otherwise find
        // the profile and write the file.
        rig.backend.removeProfile(rig.userId);
        LogCapture settled;
        await(service.signIn(AccountRig::email, AccountRig::password));
        // Waits until the background refresh has failed, so that its profile request is already in
        // the count taken next.
        QTRY_VERIFY_WITH_TIMEOUT(settled.contains(QStringLiteral("⚠️ [4hr Cache] Failed to refresh cache on authentication: ")), waitLimitMs);
        const int loads = rig.backend.server().requestCount(QStringLiteral("/rest/v1/profiles"));
        const auto error = awaitError<AuthCacheError>(service.authCache().refreshCache());
        QCOMPARE(error.kind(), AuthCacheError::Kind::ProfileNotFound);
        QCOMPARE(error.description(), QStringLiteral("User profile not found"));
        // Exactly one more request: the missing profile is asked for again, not remembered from
        // the failed attempt.
        QCOMPARE(rig.backend.server().requestCount(QStringLiteral("/rest/v1/profiles")), loads + 1);
        QVERIFY(!QFile::exists(rig.cacheFile()));
    }

    // The session without an email is put in the secret store before the service starts, so the
    // service restores it and no sign-in takes place.
    void aUserWithoutEmailGivesAnEmptyEmail()
    {
        AccountRig rig;
        QJsonObject session = rig.backend.issueSession(rig.userId);
        QJsonObject user = session.value("user").toObject();
        user.remove("email");
        session.insert("user", user);
        rig.storeSession(session);
        SupabaseService& service = rig.start();
        QTRY_VERIFY_WITH_TIMEOUT(service.userProfile(), waitLimitMs);
        const CachedAuthData data = await(service.authCache().refreshCache());
        QCOMPARE(data.email, QString());
        // An empty QString equals a null one, so the check above can't tell them apart. This one
        // shows that the file holds the key with an empty string, neither null nor left out.
        QCOMPARE(json::parseObject(readFile(rig.cacheFile()))->value("email"), QJsonValue(""));
    }

    void aFailedWriteStillReturnsTheRecord()
    {
        AccountRig rig;
        SupabaseService& service = rig.start();
        await(service.signIn(AccountRig::email, AccountRig::password));
        // Waits for the file from the sign-in's own refresh; if that came later, it could get in
        // the way of the folder or add to the log.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(rig.cacheFile()), waitLimitMs);
        QVERIFY(QFile::remove(rig.cacheFile()));
        QVERIFY(QDir().mkpath(rig.cacheFile())); // a folder where the file goes

        LogCapture log;
        // The write fails, but the caller still gets the record, and the failure goes to the log.
        const CachedAuthData data = await(service.authCache().refreshCache());
        QCOMPARE(data.userId, rig.userId);
        QCOMPARE(log.count(QStringLiteral("⚠️ Error writing auth cache: ")), 1);
        // The success line must not follow a failed write.
        QVERIFY(!log.contains(QStringLiteral("💾 Saved auth cache")));
    }
};

CARDORA_TEST(AuthCacheTest)
#include "AuthCacheTest.moc"
