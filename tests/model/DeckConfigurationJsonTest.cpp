/*
 * Checks how deck configurations and the store that holds them are read from JSON and written
 * back: which keys appear, which may be missing and which input is refused. Tests with valid input
 * go through decode(), while the rejection tests call the store's fromJson directly and look at
 * the error text. Accepted stores are written out again and compared with expected texts built
 * from the constants at the top. The last test leaves JSON aside and checks how
 * upsertConfiguration chooses between the id map and the by-name map. The tests share only those
 * constants, so they do not depend on running order.
 */
#include "ModelFixture.h"
#include "TestRegistry.h"

#include "model/DeckConfigurationStore.h"

#include <QJsonArray>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Holds just the four keys whose absence is rejected further down, so it is the smallest
// configuration that decodes. The id is in lower case on purpose, to make the change of case on
// writing visible.
const QByteArray configA = R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","deckName":"A","prompt":"pa","sampleCards":[]})";
// configA as written back: upper-case UUID and the defaulted keys present.
const QByteArray configAWritten = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","deckName":"A","prompt":"pa","sampleCards":[],"preferredGender":"m","useRecentCards":true})";
// Differs from configA in id, name and prompt, so a swapped or overwritten entry shows up in a
// comparison.
const QByteArray configB = R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","deckName":"B","prompt":"pb","sampleCards":[]})";
const QByteArray configBWritten = R"({"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","deckName":"B","prompt":"pb","sampleCards":[],"preferredGender":"m","useRecentCards":true})";

// Unwraps the result for tests whose input must be valid. QVERIFY cannot be used here because by
// default it expands to a bare return, which does not compile in a function that returns a value.
// qFatal ends the whole test process instead of failing one test.
DeckConfigurationStore decode(const QByteArray& text)
{
    QString error;
    const auto store = DeckConfigurationStore::fromJson(text, &error);
    if (!store)
        qFatal("store did not decode: %s", qPrintable(error));
    return *store;
}

// Gives the fields that may be absent a value, and picks values other than the defaults "m" and
// true, so a field lost on the way cannot be hidden by a default filled in on reading.
DeckConfiguration fullConfiguration()
{
    DeckConfiguration configuration(QStringLiteral("Lang::French"));
    // Too large for 32 bits, whose unsigned limit is 4294967295, so narrowing anywhere on the way
    // would change it.
    configuration.deckId = 1700000000123;
    configuration.prompt = QStringLiteral("Keep it short");
    // This card keeps its noteId unset while the next one has it, so one list covers both the
    // absent and the present key.
    SampleCard typed;
    typed.question = QStringLiteral("chat");
    typed.answer = QStringLiteral("cat");
    SampleCard picked;
    picked.question = QStringLiteral("chien");
    picked.answer = QStringLiteral("dog");
    // A double cannot hold 9223372036854775807 exactly; it rounds to 9223372036854775808. The
    // value survives only if it stays an integer all the way.
    picked.noteId = std::numeric_limits<qint64>::max();
    configuration.sampleCards = {typed, picked};
    configuration.sampleNoteIds = QList<qint64>{std::numeric_limits<qint64>::max(), -3};
    configuration.targetLanguage = QStringLiteral("fr");
    configuration.preferredGender = QStringLiteral("f");
    configuration.useRecentCards = false;
    return configuration;
}
} // namespace

// Qt Test finds the tests as private slots and pairs a slot with the one of the same name plus
// "_data" that supplies its rows, so both must be renamed together. The .moc include at the end is
// needed because a Q_OBJECT class is defined in a .cpp file.
class DeckConfigurationJsonTest : public QObject {
    Q_OBJECT
private slots:
    // Each construction draws a new id, even for the same deck name. Tests that compare whole
    // configurations therefore keep or copy an object instead of building it a second time.
    void newConfigurationStartsWithDefaults()
    {
        const DeckConfiguration a(QStringLiteral("Lang::French"));
        const DeckConfiguration b(QStringLiteral("Lang::French"));
        QVERIFY(a.id != b.id);
        QVERIFY(!a.id.isNull());
        QCOMPARE(a.deckName, QStringLiteral("Lang::French"));
        QVERIFY(!a.deckId && !a.sampleNoteIds && !a.targetLanguage);
        QCOMPARE(a.prompt, QString());
        QVERIFY(a.sampleCards.isEmpty() && a.cachedRecentCards.isEmpty());
        QCOMPARE(a.preferredGender, std::optional<QString>(QStringLiteral("m")));
        QVERIFY(a.useRecentCards);
    }

    // The recent card has to be there on the way in, otherwise its absence from the JSON would
    // prove nothing.
    void configurationRoundTripsExceptRecentCards()
    {
        DeckConfiguration configuration = fullConfiguration();
        SampleCard recent;
        recent.question = QStringLiteral("recent");
        configuration.cachedRecentCards = {recent};

        const QJsonObject json = configuration.toJson();
        // QUuid::toString gives lower case, hence the toUpper() to match the written form.
        QCOMPARE(json.value("id").toString(), configuration.id.toString(QUuid::WithoutBraces).toUpper());
        QCOMPARE(json.value("deckId").toInteger(), 1700000000123);
        QVERIFY(!json.contains("cachedRecentCards"));
        // toInteger() falls back to 0 when the key is missing or the value is not an integer, so
        // this check also proves that the key was written.
        QCOMPARE(json.value("sampleCards").toArray().at(1).toObject().value("noteId").toInteger(),
                 std::numeric_limits<qint64>::max());
        QVERIFY(!json.value("sampleCards").toArray().at(0).toObject().contains("noteId"));

        // Through text, as the file would carry it, so 64-bit ids must survive.
        const QByteArray text = QJsonDocument(json).toJson();
        const auto back = DeckConfiguration::fromJson(QJsonDocument::fromJson(text).object());
        QVERIFY(back);
        // Reading cannot bring the recent cards back, so they are removed from the original before
        // the two are compared as a whole.
        configuration.cachedRecentCards.clear();
        QCOMPARE(*back, configuration);
    }

    void absentOptionalsAreLeftOutAndDefaultedOnReading()
    {
        DeckConfiguration bare(QStringLiteral("Bare"));
        // The constructor sets "m", so the field must be reset before its key can be left out.
        // useRecentCards is still written while at its default.
        bare.preferredGender.reset();
        const QJsonObject json = bare.toJson();
        // QJsonObject returns its keys sorted, so the expected list is in alphabetical order, not
        // in the order of writing.
        QCOMPARE(QStringList(json.keys()), (QStringList{"deckName", "id", "prompt", "sampleCards", "useRecentCards"}));

        // Absent and null read alike: no ids, "m", recent cards on.
        for (const QByteArray& text : {
                 QByteArray(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","deckName":"X","prompt":"","sampleCards":[]})"),
                 QByteArray(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","deckName":"X","prompt":"","sampleCards":[],
                    "deckId":null,"sampleNoteIds":null,"targetLanguage":null,"preferredGender":null,"useRecentCards":null,
                    "unknownKey":[1,2]})"),
             }) {
            // The second text also has a key that no field corresponds to; it must be ignored, not
            // rejected.
            const auto read = DeckConfiguration::fromJson(parseJson(text));
            QVERIFY(read);
            QVERIFY(!read->deckId && !read->sampleNoteIds && !read->targetLanguage);
            QCOMPARE(read->preferredGender, std::optional<QString>(QStringLiteral("m")));
            QVERIFY(read->useRecentCards);
            // Defaults filled in on reading become explicit keys on writing, while the missing ids
            // and language stay missing.
            const QJsonObject written = read->toJson();
            QCOMPARE(written.value("preferredGender").toString(), QStringLiteral("m"));
            QCOMPARE(written.value("useRecentCards").toBool(), true);
            QVERIFY(!written.contains("deckId") && !written.contains("targetLanguage") && !written.contains("sampleNoteIds"));
        }
    }

    // hasByName is a column of its own because a missing by-name map and an empty one are
    // different states: the first row writes no legacyByName key, the second writes an empty
    // object.
    void storeForms_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<bool>("hasByName");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QByteArray>("written");

        QTest::newRow("empty array, no by-name map")
            << QByteArray(R"({"configurationsById":[]})") << QList<qint64>{} << false << QStringList{}
            << QByteArray(R"({"configurationsById":[]})");
        QTest::newRow("empty object is the older form")
            << QByteArray("{}") << QList<qint64>{} << true << QStringList{}
            << QByteArray(R"({"configurationsById":[],"legacyByName":{}})");
        // A null configurationsById counts as absent, which selects the older form. That form
        // takes its decks from "configurations", so the entry "Z" under legacyByName is dropped.
        QTest::newRow("null array is the older form")
            << QByteArray(R"({"configurationsById":null,"legacyByName":{"Z":)" + configB + "}}")
            << QList<qint64>{} << true << QStringList{} << QByteArray(R"({"configurationsById":[],"legacyByName":{}})");
        // Decks of the older form land in the by-name map and are written under legacyByName; no
        // id entry is made for them.
        QTest::newRow("older form with one deck")
            << QByteArray(R"({"configurations":{"A":)" + configA + "}}") << QList<qint64>{} << true << QStringList{"A"}
            << QByteArray(R"({"configurationsById":[],"legacyByName":{"A":)" + configAWritten + "}}");
        // The input lists id 2 before id 1, while the decoded ids are expected in ascending order.
        QTest::newRow("pairs and a by-name map")
            << QByteArray(R"({"configurationsById":[2,)" + configB + ",1," + configA + R"(],"legacyByName":{"A":)" + configA + "}}")
            << QList<qint64>{1, 2} << true << QStringList{"A"}
            << QByteArray(R"({"configurationsById":[1,)" + configAWritten + ",2," + configBWritten + R"(],"legacyByName":{"A":)" + configAWritten + "}}");
        QTest::newRow("largest 64-bit deck id")
            << QByteArray(R"({"configurationsById":[9223372036854775807,)" + configA + "]}")
            << QList<qint64>{std::numeric_limits<qint64>::max()} << false << QStringList{}
            << QByteArray(R"({"configurationsById":[9223372036854775807,)" + configAWritten + "]}");
    }

    void storeForms()
    {
        QFETCH(QByteArray, text);
        QFETCH(QList<qint64>, ids);
        QFETCH(bool, hasByName);
        QFETCH(QStringList, names);
        QFETCH(QByteArray, written);

        const DeckConfigurationStore store = decode(text);
        QCOMPARE(store.configurationsById.keys(), ids);
        QCOMPARE(bool(store.legacyByName), hasByName);
        if (store.legacyByName)
            QCOMPARE(store.legacyByName->keys(), names);

        // Pair order is free, so compare the written pairs as a map.
        const QJsonObject out = QJsonDocument::fromJson(QJsonDocument(store.toJson()).toJson()).object();
        const QJsonObject expected = parseJson(written);
        // Catches a stray top-level key, which the comparisons of two named values below would
        // miss.
        QCOMPARE(out.keys(), expected.keys());
        QCOMPARE(out.value("legacyByName"), expected.value("legacyByName"));
        // Turns [1,a,2,b] into {1:a, 2:b}. An unpaired last element is ignored and a repeated id
        // overwrites the earlier one, so the map alone could hide surplus elements.
        const auto pairs = [](const QJsonArray& array) {
            QMap<qint64, QJsonValue> map;
            for (qsizetype i = 0; i + 1 < array.size(); i += 2)
                map.insert(array[i].toInteger(), array[i + 1]);
            return map;
        };
        // Makes up for what the map conversion hides: with equal lengths, an extra or duplicate
        // pair cannot slip through.
        QCOMPARE(out.value("configurationsById").toArray().size(), expected.value("configurationsById").toArray().size());
        QCOMPARE(pairs(out.value("configurationsById").toArray()), pairs(expected.value("configurationsById").toArray()));
    }

    // Pairs apply in array order, so [5,A,5,B] leaves B under id 5; a repeated id is not an error.
    void laterDuplicateIdWins()
    {
        const DeckConfigurationStore store = decode(R"({"configurationsById":[5,)" + configA + ",5," + configB + "]}");
        QCOMPARE(store.configurationsById.size(), 1);
        QCOMPARE(store.configurationsById.value(5).deckName, QStringLiteral("B"));
    }

    // One bad value anywhere must refuse the whole store instead of skipping the entry. Rows such
    // as "second pair broken" therefore put good data in front of the fault.
    void malformedContentRejectsWholeStore_data()
    {
        QTest::addColumn<QByteArray>("text");
        const QByteArray noId = R"({"deckName":"A","prompt":"","sampleCards":[]})";
        const QByteArray card = R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","question":"q","answer":"a"})";
        // Places a configuration under deck id 1; withCard below goes one level deeper and puts a
        // card into an otherwise valid configuration. The surroundings decode, so the refusal
        // comes from the inner text.
        const auto withConfig = [](const QByteArray& config) { return R"({"configurationsById":[1,)" + config + "]}"; };
        const auto withCard = [&](const QByteArray& sample) {
            return withConfig(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","deckName":"A","prompt":"","sampleCards":[)" + sample + "]}");
        };

        QTest::newRow("odd array") << QByteArray(R"({"configurationsById":[1,)" + configA + ",2]}");
        QTest::newRow("object where the array belongs") << QByteArray(R"({"configurationsById":{"1":)" + configA + "}}");
        QTest::newRow("id as string") << QByteArray(R"({"configurationsById":["1",)" + configA + "]}");
        QTest::newRow("fractional id") << QByteArray(R"({"configurationsById":[1.5,)" + configA + "]}");
        // This is 2^63, one more than the largest qint64, which storeForms shows to be accepted.
        QTest::newRow("id out of range") << QByteArray(R"({"configurationsById":[9223372036854775808,)" + configA + "]}");
        // The element count is even here, so a length check alone would let it pass; the fault is
        // the number where a configuration belongs.
        QTest::newRow("two ids in a row") << QByteArray(R"({"configurationsById":[1,2]})");
        QTest::newRow("second pair broken") << QByteArray(R"({"configurationsById":[1,)" + configA + ",2," + noId + "]}");
        QTest::newRow("legacy map is an array") << QByteArray(R"({"configurationsById":[],"legacyByName":[]})");
        QTest::newRow("older form is an array") << QByteArray(R"({"configurations":[]})");
        QTest::newRow("older form, broken config") << QByteArray(R"({"configurations":{"A":)" + noId + "}}");
        QTest::newRow("no id") << withConfig(noId);
        QTest::newRow("no deckName") << withConfig(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","prompt":"","sampleCards":[]})");
        QTest::newRow("no prompt") << withConfig(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","deckName":"A","sampleCards":[]})");
        QTest::newRow("no sampleCards") << withConfig(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","deckName":"A","prompt":""})");
        QTest::newRow("invalid UUID") << withConfig(R"({"id":"not-a-uuid","deckName":"A","prompt":"","sampleCards":[]})");
        // QUuid::fromString accepts braces, so testing its result for null would not be enough to
        // refuse this row.
        QTest::newRow("braced UUID") << withConfig(R"({"id":"{0f8fad5b-d9cb-469f-a165-70867728950e}","deckName":"A","prompt":"","sampleCards":[]})");
        // Null for this key and for targetLanguage is accepted, as an earlier test shows; only a
        // value of the wrong type is refused.
        QTest::newRow("useRecentCards as string") << withConfig(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","deckName":"A","prompt":"","sampleCards":[],"useRecentCards":"yes"})");
        QTest::newRow("targetLanguage as number") << withConfig(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","deckName":"A","prompt":"","sampleCards":[],"targetLanguage":1})");
        QTest::newRow("note id as string") << withConfig(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","deckName":"A","prompt":"","sampleCards":[],"sampleNoteIds":["7"]})");
        QTest::newRow("card without answer") << withCard(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","question":"q"})");
        QTest::newRow("card noteId as bool") << withCard(R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","question":"q","answer":"a","noteId":true})");
        QTest::newRow("card as string, after a good one") << withCard(card + R"(,"card")");
        QTest::newRow("not JSON") << QByteArray("{\"configurationsById\":[");
        QTest::newRow("top level array") << QByteArray("[]");
        // Empty text is an error, unlike "{}", which decodes to an empty store.
        QTest::newRow("empty") << QByteArray("");
    }

    // Only the presence of an error text is checked, so its wording may change freely.
    void malformedContentRejectsWholeStore()
    {
        QFETCH(QByteArray, text);
        QString error;
        QVERIFY(!DeckConfigurationStore::fromJson(text, &error));
        QVERIFY(!error.isEmpty());
    }

    // The lower-case id comes in through the older form. toJson() is called on the single
    // configuration, which shows that the configuration does the upper-casing itself and does not
    // rely on the store.
    void uuidReadInEitherCaseWrittenUpper()
    {
        const DeckConfigurationStore store = decode(R"({"configurations":{"A":)" + configA + "}}");
        QCOMPARE(store.legacyByName->value("A").toJson().value("id").toString(),
                 QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    }

    // deckId alone decides where an entry goes: unset means the by-name map under deckName, set
    // means the id map under that id. An entry already at that key is replaced as a whole.
    void upsert()
    {
        DeckConfiguration byName(QStringLiteral("Physics"));
        DeckConfigurationStore store;
        store.upsertConfiguration(byName);
        // The test never creates the by-name map, so upsertConfiguration must leave one in place
        // itself.
        QVERIFY(store.legacyByName);
        QCOMPARE(store.legacyByName->keys(), QStringList{"Physics"});
        QVERIFY(store.configurationsById.isEmpty());

        // Same deck, now with its id: goes by id, the by-name entry stays.
        DeckConfiguration withId = byName;
        withId.deckId = 42;
        withId.prompt = QStringLiteral("new");
        store.upsertConfiguration(withId);
        QCOMPARE(store.configurationsById.keys(), QList<qint64>{42});
        QCOMPARE(store.configurationsById.value(42).prompt, QStringLiteral("new"));
        // byName still has its empty prompt, so this shows that storing "new" under the id did not
        // alter the by-name entry.
        QCOMPARE(store.legacyByName->value("Physics"), byName);

        // The id is the key, so a deck with another name but the same id replaces the entry and
        // the size stays 1.
        DeckConfiguration replacement(QStringLiteral("Renamed"));
        replacement.deckId = 42;
        store.upsertConfiguration(replacement);
        QCOMPARE(store.configurationsById.size(), 1);
        QCOMPARE(store.configurationsById.value(42).deckName, QStringLiteral("Renamed"));

        // Built separately, so it has an id of its own; comparing ids tells which of the two
        // "Physics" objects is stored.
        DeckConfiguration sameName(QStringLiteral("Physics"));
        store.upsertConfiguration(sameName);
        QCOMPARE(store.legacyByName->size(), 1);
        QCOMPARE(store.legacyByName->value("Physics").id, sameName.id);
    }
};

CARDORA_TEST(DeckConfigurationJsonTest)
#include "DeckConfigurationJsonTest.moc"
