/*
 * Checks withChanges, a three-way merge of JSON objects, against a table of cases. Each row gives
 * four documents as text: what the file holds now, the copy before it was edited, the copy after,
 * and the merged result. The difference between the two copies is what must land on the current
 * contents.
 */
#include "TestRegistry.h"

#include "base/JsonChanges.h"

#include <QJsonDocument>
#include <QTest>

using namespace cardora;

namespace {
// Text that doesn't parse, or isn't an object, gives an empty object instead of a failure, so a
// typo in a row shows up only as a wrong comparison.
QJsonObject object(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}
} // namespace

// Changes made to a copy of a file go on top of what the file holds when it
// is read again: only what they changed, key by key and object by object.
class JsonChangesTest : public QObject {
    Q_OBJECT
private slots:
    void changesGoOnTop_data()
    {
        QTest::addColumn<QByteArray>("onto");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("expected");
        // The file's 1 stays although both copies say 0: equal values in the copies are no change.
        QTest::newRow("nothing changed") << QByteArray(R"({"a":1,"b":2})") << QByteArray(R"({"a":0})")
                                         << QByteArray(R"({"a":0})") << QByteArray(R"({"a":1,"b":2})");
        QTest::newRow("a value changed, another hand's kept")
            << QByteArray(R"({"a":1,"b":3})") << QByteArray(R"({"a":1,"b":2})") << QByteArray(R"({"a":5,"b":2})")
            << QByteArray(R"({"a":5,"b":3})");
        QTest::newRow("a key added") << QByteArray(R"({"a":1})") << QByteArray(R"({})") << QByteArray(R"({"c":true})")
                                     << QByteArray(R"({"a":1,"c":true})");
        QTest::newRow("a key removed") << QByteArray(R"({"a":1,"b":2})") << QByteArray(R"({"a":1,"b":2})")
                                       << QByteArray(R"({"a":1})") << QByteArray(R"({"a":1})");
        // The merge goes into m: x becomes 9, y is removed because the later copy lacks it, and z,
        // which neither copy knew, stays.
        QTest::newRow("within an object")
            << QByteArray(R"({"m":{"x":1,"y":2,"z":3}})") << QByteArray(R"({"m":{"x":1,"y":2}})")
            << QByteArray(R"({"m":{"x":9}})") << QByteArray(R"({"m":{"x":9,"z":3}})");
        QTest::newRow("an object added where one is")
            << QByteArray(R"({"m":{"kept":1}})") << QByteArray(R"({})") << QByteArray(R"({"m":{"new":2}})")
            << QByteArray(R"({"m":{"kept":1,"new":2}})");
        // Objects merge only with objects; an array replaces the whole of m, and "kept" goes with
        // it.
        QTest::newRow("a value in place of an object")
            << QByteArray(R"({"m":{"kept":1}})") << QByteArray(R"({"m":{}})") << QByteArray(R"({"m":[1]})")
            << QByteArray(R"({"m":[1]})");
    }
    void changesGoOnTop()
    {
        QFETCH(QByteArray, onto);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, expected);
        // Parsed objects are compared, so key order and spacing in the rows don't matter.
        QCOMPARE(withChanges(object(onto.constData()), object(before.constData()), object(after.constData())),
                 object(expected.constData()));
    }
};

CARDORA_TEST(JsonChangesTest)
#include "JsonChangesTest.moc"
