/*
 * Checks the JSON helpers and the number format of log lines by calling each with literal input
 * and comparing the exact result. Qt Test runs the private slots, and a slot with a `_data`
 * partner runs once per row, fetching columns by the names the partner declared. Readers return an
 * optional, so rejected input must give an empty value rather than a default. No state is shared,
 * so the slots can run in any order.
 */
#include "TestRegistry.h"

#include "base/Json.h"
#include "base/Log.h"

#include <QTest>

using namespace cardora;

class JsonAndLogTest : public QObject {
    Q_OBJECT
private slots:
    void uuidTextIsUpperCaseAndReadInEitherCase()
    {
        const QUuid uuid = QUuid::fromString(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"));
        QCOMPARE(json::uuidString(uuid), QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
        QCOMPARE(json::parseUuid(QJsonValue(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff"))), uuid);
        QCOMPARE(json::parseUuid(QJsonValue(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"))), uuid);
        // QUuid itself takes the braces, as the first line of this test shows, but parseUuid must
        // refuse them: only the bare form counts as JSON text.
        QVERIFY(!json::parseUuid(QJsonValue(QStringLiteral("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"))));
        QVERIFY(!json::parseUuid(QJsonValue(QStringLiteral("not-a-uuid"))));
        QVERIFY(!json::parseUuid(QJsonValue(42)));
    }

    void int64ReadsExactlyOrNothing_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("anki deck id") << QByteArray("[1709251234567]") << true << qint64(1709251234567);
        // This is 2^53 + 1, the first whole number a double cannot hold; a reader going through
        // double would give 9007199254740992.
        QTest::newRow("beyond 2^53") << QByteArray("[9007199254740993]") << true << qint64(9007199254740993LL);
        QTest::newRow("max") << QByteArray("[9223372036854775807]") << true << std::numeric_limits<qint64>::max();
        QTest::newRow("negative") << QByteArray("[-5]") << true << qint64(-5);
        // The expected column is only a filler in the rows marked invalid; the test doesn't
        // compare it there.
        QTest::newRow("fraction") << QByteArray("[1.5]") << false << qint64(0);
        QTest::newRow("string") << QByteArray("[\"12\"]") << false << qint64(0);
        QTest::newRow("bool") << QByteArray("[true]") << false << qint64(0);
        QTest::newRow("null") << QByteArray("[null]") << false << qint64(0);
    }
    void int64ReadsExactlyOrNothing()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, valid);
        QFETCH(qint64, expected);
        // The number sits in an array because a QJsonDocument holds an array or an object at its
        // top.
        const auto value = json::int64(QJsonDocument::fromJson(document).array().at(0));
        QCOMPARE(value.has_value(), valid);
        if (valid)
            QCOMPARE(*value, expected);
    }

    void int64SurvivesWriting()
    {
        // An id that passed through double on the way out would be written ending in 992, so both
        // the text and the value read back are compared.
        const qint64 id = 9007199254740993LL;
        const QByteArray text = QJsonDocument(QJsonObject{{"id", id}}).toJson(QJsonDocument::Compact);
        QCOMPARE(text, QByteArray("{\"id\":9007199254740993}"));
        QCOMPARE(json::int64(QJsonDocument::fromJson(text).object().value("id")), id);
    }

    void isoDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime base(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
        QTest::newRow("Z") << "2026-01-02T03:04:05Z" << base;
        // Digits past the millisecond are dropped: .123456 becomes 123 ms.
        QTest::newRow("micro +00:00") << "2026-01-02T03:04:05.123456+00:00" << base.addMSecs(123);
        QTest::newRow("one digit") << "2026-01-02T03:04:05.5Z" << base.addMSecs(500);
        QTest::newRow("offset +02:00") << "2026-01-02T05:04:05+02:00" << base;
        // An offset is subtracted to reach UTC: 01:34:05 minus -01:30 is 03:04:05. The colon in it
        // is optional.
        QTest::newRow("offset -0130") << "2026-01-02T01:34:05-0130" << base;
        // Text without an offset counts as UTC, so the result doesn't depend on the machine's time
        // zone.
        QTest::newRow("no offset") << "2026-01-02T03:04:05" << base;
        QTest::newRow("space") << "2026-01-02 03:04:05+00" << base;
        // An invalid QDateTime stands for "no value expected"; the test turns it into a check that
        // the optional is empty.
        QTest::newRow("not a date") << "yesterday" << QDateTime();
        QTest::newRow("bad month") << "2026-13-02T03:04:05Z" << QDateTime();
    }
    void isoDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto parsed = json::parseIsoDate(text);
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) {
            QCOMPARE(*parsed, expected);
            // Comparing two QDateTime values compares moments only, so the UTC spec needs a check
            // of its own.
            QCOMPARE(parsed->timeSpec(), Qt::UTC);
        }
    }

    void isoDateWritesSecondsInUtc()
    {
        // 7200 seconds is +02:00, so 05:04:05.999 is 03:04:05.999 in UTC; the milliseconds are
        // cut, not rounded up to :06.
        const QDateTime local(QDate(2026, 1, 2), QTime(5, 4, 5, 999), Qt::OffsetFromUTC, 7200);
        QCOMPARE(json::isoDate(local), QStringLiteral("2026-01-02T03:04:05Z"));
    }

    void prettyJsonHasSortedKeys()
    {
        const QByteArray text = json::pretty(QJsonDocument(QJsonObject{{"zeta", 1}, {"alpha", 2}}));
        QVERIFY(text.indexOf("alpha") < text.indexOf("zeta"));
        QVERIFY(text.contains('\n'));
    }

    void logNumbersLookLikeTheLogLines_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        // Whole numbers keep one decimal, so that 120 is written as 120.0.
        QTest::newRow("integral") << 120.0 << "120.0";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative") << -3.0 << "-3.0";
        QTest::newRow("fraction") << 0.25 << "0.25";
        QTest::newRow("shortest") << 0.1 << "0.1";
        QTest::newRow("seconds") << 1.234 << "1.234";
        QTest::newRow("tiny") << 0.00001 << "1e-05";
    }
    void logNumbersLookLikeTheLogLines()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(logNumber(value), text);
    }
};

CARDORA_TEST(JsonAndLogTest)
#include "JsonAndLogTest.moc"
