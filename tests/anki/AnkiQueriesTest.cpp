/*
 * Runs the query calls of AnkiConnectService against a local stub and checks the value or error
 * the caller gets and, in several tests, the request that went out. A test seeds the stub with
 * decks, notes or models, builds the service on the stub's address and awaits the returned task.
 * Replies queued on the stub's server are used up before it answers from its seeded data, so a
 * special reply must be queued before the call it is meant for. The tests share no state: each
 * builds its own stub and service.
 */
#include "AsyncWait.h"
#include "LogCapture.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"

#include "anki/AnkiConnectService.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

using IdList = QList<qint64>;

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// slot of the same name without that ending. As a Q_OBJECT class defined in a .cpp file, it needs
// the .moc include at the end to link.
class AnkiQueriesTest : public QObject {
    Q_OBJECT

private slots:
    void recentNotesAreTheNewestIds_data()
    {
        QTest::addColumn<IdList>("ids");
        QTest::addColumn<int>("limit");
        QTest::addColumn<IdList>("expected");
        QTest::addColumn<QString>("logged");
        QTest::newRow("fewer than the limit") << IdList{101, 300, 120} << 5 << IdList{300, 120, 101}
                                              << "[300, 120, 101]";
        QTest::newRow("cut to the limit") << IdList{101, 300, 120} << 2 << IdList{300, 120} << "[300, 120]";
        QTest::newRow("empty deck") << IdList{} << 5 << IdList{} << "[]";
        // The ids differ only in their last digit and do not fit in 32 bits, so narrowing them or
        // rounding them before the sort could pick the wrong newest note.
        QTest::newRow("big ids stay exact") << IdList{1700000000000001, 1700000000000003, 1700000000000002} << 1
                                            << IdList{1700000000000003} << "[1700000000000003]";
    }

    void recentNotesAreTheNewestIds()
    {
        QFETCH(IdList, ids);
        QFETCH(int, limit);
        QFETCH(IdList, expected);
        QFETCH(QString, logged);
        StubAnkiConnect anki;
        anki.addDeck("Spanish");
        for (qint64 id : ids)
            anki.addNote("Spanish", "Basic", {{"Front", QString::number(id)}}, {}, id);
        // This note's id is higher than those in the small-id rows. If the search let other decks
        // in, it would come first there, and the empty deck would no longer give an empty list.
        anki.addNote("Other", "Basic", {{"Front", "elsewhere"}}, {}, 999999999999999);

        // The capture has to exist before the call, because the whole list of captured lines is
        // compared below.
        LogCapture log;
        AnkiConnectService service(anki.url());
        QCOMPARE(await(service.recentNoteIds("Spanish", limit)), expected);
        QCOMPARE(anki.requests("findNotes").first().value("params").toObject().value("query").toString(),
                 QString("deck:\"Spanish\""));
        // The third line reports the limit asked for, not the number returned: with three ids and
        // a limit of 5 it still says "top 5", while the last line lists the three ids.
        QCOMPARE(log.lines(), (QStringList{
                                  "📋 [RecentCards] Fetching recent notes for deck: Spanish",
                                  QString("📋 [RecentCards] Found %1 total notes in deck").arg(ids.size()),
                                  QString("📋 [RecentCards] Returning top %1 most recent").arg(limit),
                                  "📋 [RecentCards] Recent note IDs: " + logged,
                              }));
    }

    // Deck names with search syntax in them must find exactly their own deck.
    void deckNamesAreEscapedInSearches_data()
    {
        QTest::addColumn<QString>("deck");
        QTest::addColumn<QString>("neighbour");
        QTest::addColumn<QString>("query");
        // The C++ literals add a second layer of escaping. The query sent here is deck:"Say
        // \"hi\"", with one backslash before each inner quote.
        QTest::newRow("double quote") << "Say \"hi\"" << "Say" << "deck:\"Say \\\"hi\\\"\"";
        QTest::newRow("star") << "Verbs*" << "Verbs irregular" << "deck:\"Verbs\\*\"";
        // In an Anki search an underscore stands for any single character, so an unescaped a_b
        // would also find the neighbour axb.
        QTest::newRow("underscore") << "a_b" << "axb" << "deck:\"a\\_b\"";
        QTest::newRow("backslash") << "C:\\x" << "C:x" << "deck:\"C:\\\\x\"";
        // The colons between deck levels stay unescaped, and the neighbour shows that a longer
        // name with the same beginning is not matched.
        QTest::newRow("nested deck") << "Lang::French" << "Lang::Frenchy" << "deck:\"Lang::French\"";
    }

    void deckNamesAreEscapedInSearches()
    {
        QFETCH(QString, deck);
        QFETCH(QString, neighbour);
        QFETCH(QString, query);
        // The first check covers the query text alone; the rest of the test sends it through a
        // real search, where the neighbour's note must stay out of the result.
        QCOMPARE(AnkiConnectService::deckSearch(deck), query);

        StubAnkiConnect anki;
        const qint64 own = anki.addNote(deck, "Basic", {{"Front", "mine"}});
        anki.addNote(neighbour, "Basic", {{"Front", "not mine"}});
        AnkiConnectService service(anki.url());
        QCOMPARE(await(service.recentNoteIds(deck, 5)), IdList{own});
    }

    // The shell and the settings window ask for the deck lists through sendRequest.
    void deckListsKeepFullNamesAndExactIds()
    {
        StubAnkiConnect anki;
        const qint64 french = anki.addDeck("Lang::French");
        const qint64 german = anki.addDeck("Lang::German");
        // This reply serves only the first deckNamesAndIds call. Its id 9007199254740993 is 2^53 +
        // 1, which a double cannot hold, so reading ids as floating point would turn it into
        // 9007199254740992.
        anki.server().enqueue("POST", "/", StubResponse::json(QJsonObject{
                                               {"result", QJsonObject{{"Lang::French", french},
                                                                      {"Big", qint64(9007199254740993)}}},
                                               {"error", QJsonValue::Null}}));
        AnkiConnectService service(anki.url());
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(await(service.sendRequest<QMap<QString, qint64>>("deckNamesAndIds")),
                 (QMap<QString, qint64>{{"Lang::French", french}, {"Big", qint64(9007199254740993)}}));
        // The queue is empty now, so the stub answers from its own decks, which include Default
        // with id 1 besides the two added above.
        QCOMPARE(await(service.sendRequest<QMap<QString, qint64>>("deckNamesAndIds")),
                 (QMap<QString, qint64>{{"Default", 1}, {"Lang::French", french}, {"Lang::German", german}}));
        QCOMPARE(await(service.sendRequest<QStringList>("deckNames")),
                 (QStringList{"Default", "Lang::French", "Lang::German"}));
        // Object keys come back sorted, so this comparison also proves that a call without
        // parameters sends no "params" key at all.
        for (const QString& action : {QString("deckNamesAndIds"), QString("deckNames")})
            QCOMPARE(anki.requests(action).first().keys(), (QStringList{"action", "version"}));

        // An id given as the string "1" is not converted to a number; the whole map fails to
        // decode.
        anki.server().enqueue("POST", "/", StubResponse::json(QJsonObject{
                                               {"result", QJsonObject{{"A", "1"}}}, {"error", QJsonValue::Null}}));
        awaitError<AnkiDecodingError>(service.sendRequest<QMap<QString, qint64>>("deckNamesAndIds"));
    }

    // An error reply must come out of recentNoteIds as an exception, so that a failed search
    // cannot be mistaken for an empty deck.
    void failedSearchReachesTheCaller()
    {
        StubAnkiConnect anki;
        anki.server().enqueue("POST", "/", StubResponse::json(QJsonObject{{"result", QJsonValue::Null},
                                                                         {"error", "invalid search"}}));
        AnkiConnectService service(anki.url());
        const auto error = awaitError<AnkiConnectError>(service.recentNoteIds("X", 5));
        QCOMPARE(error.description(), QString("AnkiConnect error: invalid search"));
    }

    void notesInfoKeepsAnkisOrderAndDropsExtras()
    {
        StubAnkiConnect anki;
        const qint64 a = anki.addNote("D", "Basic", {{"Front", "a<b>"}, {"Back", "1"}}, {"t"});
        const qint64 b = anki.addNote("D", "Cloze", {{"Text", "{{c1::x}}"}, {"Back Extra", ""}});
        AnkiConnectService service(anki.url());
        // The ids are asked for in the reverse of the order they were added, so sorting by id or
        // by age would show up both in the request and in the result.
        const QList<NoteInfo> notes = await(service.notesInfo({b, a}));
        QCOMPARE(anki.requests("notesInfo").first().value("params").toObject().value("notes").toArray(),
                 (QJsonArray{b, a}));
        // A failed comparison leaves the test function, which keeps the indexing below from
        // running on a shorter list.
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0].noteId, b);
        QCOMPARE(notes[0].modelName, QString("Cloze"));
        QCOMPARE(notes[0].fields.value("Text").value, QString("{{c1::x}}"));
        // The keys are compared in alphabetical order, although the note was added with Front
        // first.
        QCOMPARE(notes[1].fields.keys(), (QStringList{"Back", "Front"}));
        QCOMPARE(notes[1].fields.value("Front").value, QString("a<b>"));
    }

    // One bad entry fails the whole call, even when the other notes are complete, so callers never
    // get a silently shortened list.
    void notesInfoFailsWholeOnAnIncompleteEntry()
    {
        StubAnkiConnect anki;
        const qint64 known = anki.addNote("D", "Basic", {{"Front", "a"}});
        AnkiConnectService service(anki.url());
        // AnkiConnect answers {} for an id it does not know.
        awaitError<AnkiDecodingError>(service.notesInfo({known, 12345}));

        // The Front field has an "order" but no "value". Everything else in the entry is present,
        // so the missing value alone has to cause the decoding error.
        const QJsonObject noValue{{"noteId", 1}, {"modelName", "Basic"},
                                  {"fields", QJsonObject{{"Front", QJsonObject{{"order", 0}}}}}};
        anki.server().enqueue("POST", "/", StubResponse::json(QJsonObject{{"result", QJsonArray{noValue}},
                                                                         {"error", QJsonValue::Null}}));
        awaitError<AnkiDecodingError>(service.notesInfo({1}));
    }

    void findNotesPassesTheQueryAsGiven()
    {
        StubAnkiConnect anki;
        const qint64 id = anki.addNote("Default", "Basic", {{"Front", "a"}});
        AnkiConnectService service(anki.url());
        // The query goes out without added quotes or escaping, unlike the deck search that
        // recentNoteIds builds, so callers of findNotes write the full search syntax themselves.
        QCOMPARE(await(service.findNotes("deck:Default")), IdList{id});
        QCOMPARE(anki.requests("findNotes").first().value("params").toObject(),
                 (QJsonObject{{"query", "deck:Default"}}));
    }

    void imageOcclusionNeedsAnExactNoteTypeName_data()
    {
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<bool>("available");
        QTest::newRow("enhanced") << QStringList{"Image Occlusion Enhanced"} << true;
        QTest::newRow("built-in") << QStringList{"Image Occlusion"} << true;
        // Both names begin with an accepted name, so a prefix or substring match would wrongly
        // report the note type as available.
        QTest::newRow("longer names") << QStringList{"Image Occlusion Enhanced+", "Image Occlusion (old)"} << false;
        QTest::newRow("other case") << QStringList{"image occlusion"} << false;
        QTest::newRow("none") << QStringList{} << false;
    }

    void imageOcclusionNeedsAnExactNoteTypeName()
    {
        QFETCH(QStringList, models);
        QFETCH(bool, available);
        StubAnkiConnect anki;
        for (const QString& model : models)
            anki.addModel(model, {"Header", "Image"});
        AnkiConnectService service(anki.url());
        QCOMPARE(await(service.isImageOcclusionAvailable()), available);
        // One modelNames request is enough for the answer; a further request would lengthen this
        // list.
        QCOMPARE(anki.actions(), QStringList{"modelNames"});
    }

    void withoutAnkiOnlyImageOcclusionQuietlySaysNo()
    {
        StubAnkiConnect anki;
        // With the listener closed, the calls below fail in transport. The availability check
        // turns that into false, while the three searches pass the PlatformError on to their
        // caller.
        anki.server().stopListening();
        AnkiConnectService service(anki.url());
        QCOMPARE(await(service.isImageOcclusionAvailable()), false);
        awaitError<PlatformError>(service.findNotes("deck:X"));
        awaitError<PlatformError>(service.notesInfo({1}));
        awaitError<PlatformError>(service.recentNoteIds("X", 5));
    }
};

CARDORA_TEST(AnkiQueriesTest)
#include "AnkiQueriesTest.moc"
