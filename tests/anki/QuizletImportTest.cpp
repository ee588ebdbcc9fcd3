/*
 * Runs the Quizlet import of AnkiConnectService against a stub server and compares the returned
 * count, the requests the stub received and the log lines. The import creates the deck first and
 * then sends one addNote per card. A card that fails is logged and left out of the count, while a
 * failed deck creation ends the import with an error.
 */
#include "AsyncWait.h"
#include "LogCapture.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"

#include "anki/AnkiConnectService.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Numbering starts at 1, as in the import's log lines, so term12 is the card reported as card 12.
QList<QuizletCard> numberedCards(int count)
{
    QList<QuizletCard> cards;
    for (int i = 1; i <= count; ++i)
        cards.append({QString("term%1").arg(i), QString("definition %1").arg(i)});
    return cards;
}
} // namespace

class QuizletImportTest : public QObject {
    Q_OBJECT

private slots:
    void cardTypeChoosesTheNote_data()
    {
        QTest::addColumn<QString>("cardType");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QJsonObject>("fields");
        // Quizlet text is plain: markup characters are escaped, line feeds become <br>.
        const QJsonObject basicFields{{"Front", "Tom &amp; Jerry &lt;3"}, {"Back", "line one<br>a &gt; b"}};
        QTest::newRow("basic") << "Basic" << false << "Basic" << basicFields;
        QTest::newRow("basic, reversed") << "Basic" << true << "Basic (and reversed card)" << basicFields;
        // A cloze note has a single Text field: the term becomes the c1 deletion and the
        // definition follows after one space. The reversed flag is set but leaves the model alone.
        QTest::newRow("cloze ignores reverse") << "Cloze" << true << "Cloze"
                                               << QJsonObject{{"Text", "{{c1::Tom &amp; Jerry &lt;3}} line one<br>a &gt; b"}};
        QTest::newRow("other type is basic") << "Vocabulary" << true << "Basic" << basicFields;
        // Lower-case "basic" still ends up as a Basic note, but only through the fallback: with
        // reversed set it does not get the reversed model that the exact name "Basic" gets.
        QTest::newRow("type compared exactly") << "basic" << true << "Basic" << basicFields;
    }

    void cardTypeChoosesTheNote()
    {
        QFETCH(QString, cardType);
        QFETCH(bool, reversed);
        QFETCH(QString, model);
        QFETCH(QJsonObject, fields);
        StubAnkiConnect anki;
        AnkiConnectService service(anki.url());
        const QList<QuizletCard> cards{{"Tom & Jerry <3", "line one\na > b"}};
        QCOMPARE(await(service.importQuizletCards("Quizlet::Set", cards, cardType, reversed)), 1);

        QCOMPARE(anki.actions(), (QStringList{"createDeck", "addNote"}));
        QCOMPARE(anki.requests("createDeck").first().value("params").toObject(),
                 (QJsonObject{{"deck", "Quizlet::Set"}}));
        const QJsonObject note = anki.requests("addNote").first().value("params").toObject().value("note").toObject();
        // The whole object is compared, so an extra or missing key fails too. The duplicate scope
        // is the deck, which decides the counts in the next test.
        QCOMPARE(note, (QJsonObject{{"deckName", "Quizlet::Set"},
                                    {"modelName", model},
                                    {"fields", fields},
                                    {"tags", QJsonArray{"quizlet-import"}},
                                    {"options", QJsonObject{{"allowDuplicate", false}, {"duplicateScope", "deck"}}}}));
        QCOMPARE(anki.addedNotes().first().tags, QStringList{"quizlet-import"});
    }

    void failedNotesAreCountedOutAndTheImportGoesOn()
    {
        StubAnkiConnect anki;
        // These notes go straight into the stub and are not among the addNote requests counted at
        // the end. Terms 12 and 20 clash within the target deck; term5 sits in another deck and so
        // does not block card 5. That leaves 25 - 2 = 23 added.
        anki.addNote("Set", "Basic", {{"Front", "term12"}, {"Back", "old"}});
        anki.addNote("Set", "Basic", {{"Front", "term20"}, {"Back", "old"}});
        anki.addNote("Elsewhere", "Basic", {{"Front", "term5"}, {"Back", "old"}});
        AnkiConnectService service(anki.url());
        LogCapture log;
        QCOMPARE(await(service.importQuizletCards("Set", numberedCards(25), "Basic", false)), 23);

        const QString duplicate = "AnkiConnect error: cannot create note because it is a duplicate";
        // There is no second progress line: card 20 itself fails, and the twentieth success, which
        // is card 22, does not bring one either.
        QCOMPARE(log.lines(), (QStringList{
                                  "📥 Importing 25 Quizlet cards to deck 'Set'...",
                                  "   Imported 10/25 cards...",
                                  "⚠️ Failed to add card 12: 'term12' - " + duplicate,
                                  "⚠️ Failed to add card 20: 'term20' - " + duplicate,
                                  "✅ Successfully imported 23/25 cards to 'Set'",
                              }));
        // Each card is sent exactly once; a refused one is neither retried nor a reason to stop.
        QCOMPARE(anki.requests("addNote").size(), 25);
    }

    void emptyImportStillCreatesTheDeck()
    {
        StubAnkiConnect anki;
        AnkiConnectService service(anki.url());
        LogCapture log;
        QCOMPARE(await(service.importQuizletCards("Empty", {}, "Basic", false)), 0);
        QCOMPARE(anki.actions(), QStringList{"createDeck"});
        QVERIFY(anki.deckNames().contains("Empty"));
        QVERIFY(log.contains("✅ Successfully imported 0/0 cards to 'Empty'"));
    }

    void deckCreationFailureEndsTheImport()
    {
        StubAnkiConnect anki;
        AnkiConnectService service(anki.url());
        // The stub refuses the blank deck name. The error reaches the caller in place of a count,
        // and none of the three cards is sent.
        const auto error = awaitError<AnkiConnectError>(service.importQuizletCards("  ", numberedCards(3), "Basic", false));
        QCOMPARE(error.description(), QString("AnkiConnect error: deck name must not be empty"));
        QCOMPARE(anki.actions(), QStringList{"createDeck"});
    }

    void ankiGoingAwayFailsTheRemainingCards()
    {
        StubAnkiConnect anki;
        int notes = 0;
        // On the third addNote the handler queues three 500 answers, which serve that request and
        // the two after it. The signal must therefore arrive before the stub picks its answer.
        // Cards 1 and 2 succeed and cards 3 to 5 fail, hence the count of 2.
        QObject::connect(&anki.server(), &StubHttpServer::requestReceived, &anki.server(),
                         [&](const StubRequest& request) {
                             if (request.json().value("action") == "addNote" && ++notes == 3) {
                                 for (int i = 0; i < 3; ++i)
                                     anki.server().enqueue("POST", "/", StubResponse::empty(500));
                             }
                         });
        AnkiConnectService service(anki.url());
        LogCapture log;
        QCOMPARE(await(service.importQuizletCards("Set", numberedCards(5), "Cloze", false)), 2);
        // An empty 500 answer is reported as Anki not running, once for each failed card.
        QCOMPARE(log.count("- Anki is not running. Please start Anki and ensure AnkiConnect is installed."), 3);
        QVERIFY(log.contains("⚠️ Failed to add card 3: 'term3' - Anki is not running."));
        QVERIFY(log.contains("✅ Successfully imported 2/5 cards to 'Set'"));
    }
};

CARDORA_TEST(QuizletImportTest)
#include "QuizletImportTest.moc"
