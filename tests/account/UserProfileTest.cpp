/*
 * Checks how a profile row from the backend becomes a UserProfile and how that is written back as
 * JSON. The row helper builds a complete row around two timestamps, and the tests then vary the
 * spelling of the timestamps, break them, or spoil one required column. Slots with test data take
 * their rows from the function of the same name ending in _data, which Qt Test runs first.
 */
#include "TestRegistry.h"

#include "account/UserProfile.h"
#include "base/Errors.h"

#include <QTest>

using namespace cardora;

namespace {
const QString id = QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301");

QJsonObject row(const QJsonValue& created, const QJsonValue& updated)
{
    // full_name and plan are not among the columns toJson writes; a row that carries them must
    // still be readable.
    return QJsonObject{{"id", id}, {"email", "ada@example.com"}, {"created_at", created}, {"updated_at", updated},
                       {"full_name", QJsonValue::Null}, {"plan", "free"}};
}
} // namespace

class UserProfileTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheBackendsTimestamps_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime instant(QDate(2024, 5, 1), QTime(12, 34, 56), Qt::UTC);
        QTest::newRow("Z") << "2024-05-01T12:34:56Z" << instant;
        // 14:34:56 at +02:00 is 12:34:56 UTC, the same instant as in the row above.
        QTest::newRow("offset") << "2024-05-01T14:34:56+02:00" << instant;
        // Digits past the millisecond are dropped: .123456 reads as 123 ms.
        QTest::newRow("microseconds and offset") << "2024-05-01T12:34:56.123456+00:00" << instant.addMSecs(123);
        // A single digit counts tenths, so .5 is 500 ms; 07:34:56 at -05:00 is again 12:34:56 UTC.
        QTest::newRow("one fractional digit, negative offset") << "2024-05-01T07:34:56.5-05:00" << instant.addMSecs(500);
    }

    void readsTheBackendsTimestamps()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const UserProfile profile = UserProfile::fromJson(row(text, text));
        QCOMPARE(profile.id, QUuid::fromString(id));
        QCOMPARE(profile.email, QStringLiteral("ada@example.com"));
        QCOMPARE(profile.createdAt, expected);
        QCOMPARE(profile.updatedAt, expected);
    }

    void textThatIsNotADateReadsAsNow()
    {
        const QDateTime before = QDateTime::currentDateTimeUtc();
        // The second text has the shape of a timestamp but a month 13, and must fall back to now
        // just the same.
        const UserProfile profile = UserProfile::fromJson(row("yesterday", "2024-13-45T99:00:00Z"));
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QVERIFY(profile.createdAt >= before && profile.createdAt <= after);
        QVERIFY(profile.updatedAt >= before && profile.updatedAt <= after);
    }

    void rejectsRowsMissingRequiredColumns_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: removed
        QTest::newRow("no updated_at") << "updated_at" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("no email") << "email" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("email not text") << "email" << QJsonValue(42);
        // Unreadable text falls back to now, but a value that is no text at all is refused.
        QTest::newRow("created_at not text") << "created_at" << QJsonValue(1714566896);
        QTest::newRow("id not a uuid") << "id" << QJsonValue("42");
    }

    void rejectsRowsMissingRequiredColumns()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QJsonObject object = row("2024-05-01T12:34:56Z", "2024-05-01T12:34:56Z");
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
        QVERIFY_THROWS_EXCEPTION(PlatformError, UserProfile::fromJson(object));
    }

    void writesTheFourColumns()
    {
        const UserProfile profile = UserProfile::fromJson(row("2024-05-01T12:34:56Z", "2024-05-02T00:00:00Z"));
        // The id is written in upper case although the row had it in lower case.
        QCOMPARE(profile.toJson(), (QJsonObject{{"id", id.toUpper()}, {"email", "ada@example.com"},
                                                {"created_at", "2024-05-01T12:34:56Z"},
                                                {"updated_at", "2024-05-02T00:00:00Z"}}));
        QCOMPARE(UserProfile::fromJson(profile.toJson()), profile);
    }
};

CARDORA_TEST(UserProfileTest)
#include "UserProfileTest.moc"
