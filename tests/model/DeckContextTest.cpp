/*
 * Checks the text that DeckConfiguration::buildDeckContext() builds: which example cards go in, in
 * what order, and the exact layout around them. The tests fill a configuration's fields directly,
 * build the text and compare it whole, so a changed blank line or heading fails just as a wrong
 * card does. Expected texts often come from cards() and examplesBlock(), while two tests spell the
 * layout out literally and so check the helpers' idea of it too. The last test looks at the log
 * instead of the text.
 */
#include "LogCapture.h"
#include "TestRegistry.h"

#include "model/DeckConfiguration.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Numbers start at 1, and question and answer differ only in one letter: cards("s", 2) gives
// sq1/sa1 and sq2/sa2. exampleSelection() relies on that to derive an answer from its question.
QList<SampleCard> cards(const QString& prefix, int count)
{
    QList<SampleCard> list;
    for (int i = 1; i <= count; ++i) {
        SampleCard card;
        card.question = prefix + "q" + QString::number(i);
        card.answer = prefix + "a" + QString::number(i);
        list.append(card);
    }
    return list;
}

// Meant for at least one example. An empty list would still give the heading and the closing line,
// whereas buildDeckContext() is expected to give nothing then, so exampleSelection() handles that
// case itself.
QString examplesBlock(const QList<SampleCard>& examples)
{
    QString text = "EXAMPLE CARDS FROM THIS DECK:\n";
    for (int i = 0; i < examples.size(); ++i)
        text += "\nExample " + QString::number(i + 1) + ":\nQ: " + examples[i].question + "\nA: " + examples[i].answer + "\n";
    return text + "\nPlease create a flashcard that follows the style and format of these examples.\n";
}

const QString instructions = "USER INSTRUCTIONS (override base style but keep QUESTION:/ANSWER: format):\n";
} // namespace

class DeckContextTest : public QObject {
    Q_OBJECT
private slots:
    void exampleSelection_data()
    {
        QTest::addColumn<bool>("useRecent");
        QTest::addColumn<int>("samples");
        QTest::addColumn<int>("recent");
        QTest::addColumn<QStringList>("chosen");   // questions, in order

        QTest::newRow("nothing") << true << 0 << 0 << QStringList{};
        // With recent cards on, each kind is capped at five: of 8 samples and 7 recent cards, sq1
        // to sq5 and rq1 to rq5 remain, samples first.
        QTest::newRow("recent on: 5 samples then 5 recent")
            << true << 8 << 7 << QStringList{"sq1", "sq2", "sq3", "sq4", "sq5", "rq1", "rq2", "rq3", "rq4", "rq5"};
        QTest::newRow("recent on, few samples") << true << 2 << 1 << QStringList{"sq1", "sq2", "rq1"};
        QTest::newRow("recent on, only recent") << true << 0 << 3 << QStringList{"rq1", "rq2", "rq3"};
        // With recent cards off, all ten places go to samples: 12 are cut after sq10, and the 5
        // recent cards are ignored.
        QTest::newRow("recent off: ten samples")
            << false << 12 << 5 << QStringList{"sq1", "sq2", "sq3", "sq4", "sq5", "sq6", "sq7", "sq8", "sq9", "sq10"};
        QTest::newRow("recent off, only recent") << false << 0 << 4 << QStringList{};
    }

    void exampleSelection()
    {
        QFETCH(bool, useRecent);
        QFETCH(int, samples);
        QFETCH(int, recent);
        QFETCH(QStringList, chosen);

        DeckConfiguration configuration("Deck");
        configuration.useRecentCards = useRecent;
        configuration.sampleCards = cards("s", samples);
        configuration.cachedRecentCards = cards("r", recent);

        QList<SampleCard> expected;
        for (const QString& question : chosen) {
            SampleCard card;
            card.question = question;
            // Turns sq3 into sa3. It works because neither prefix, s or r, contains a q of its
            // own.
            card.answer = QString(question).replace("q", "a");
            expected.append(card);
        }
        QCOMPARE(configuration.buildDeckContext(), expected.isEmpty() ? QString() : examplesBlock(expected));
    }

    // A picked note that is also among the deck's newest goes into the
    // prompt once; the next recent card takes its place.
    void aPickedCardAmongTheRecentOnesIsSentOnce_data()
    {
        QTest::addColumn<bool>("sameNote");
        QTest::newRow("same question and answer") << false;
        QTest::newRow("same note id") << true;
    }
    void aPickedCardAmongTheRecentOnesIsSentOnce()
    {
        QFETCH(bool, sameNote);
        DeckConfiguration configuration("Deck");
        configuration.sampleCards = cards("s", 2);
        configuration.sampleCards[1].noteId = 42;
        configuration.cachedRecentCards = cards("r", 6);
        // The copy must be recognised in two ways. With sameNote the question differs and only the
        // id 42 matches; otherwise the id is gone and only the text matches.
        SampleCard alsoRecent = configuration.sampleCards[1];
        if (sameNote)
            alsoRecent.question = "edited since it was picked";
        else
            alsoRecent.noteId.reset();
        configuration.cachedRecentCards[1] = alsoRecent;

        // The duplicate at index 1 does not use up one of the five recent places, so the sixth
        // recent card is still sent. useRecentCards is not set here, so the test also needs it to
        // be on by default.
        QList<SampleCard> expected = configuration.sampleCards;
        for (int i : {0, 2, 3, 4, 5})
            expected.append(configuration.cachedRecentCards[i]);
        QCOMPARE(configuration.buildDeckContext(), examplesBlock(expected));
    }

    void promptAndExamplesLayout()
    {
        DeckConfiguration configuration("Deck");
        configuration.prompt = "P";
        configuration.sampleCards = cards("", 2);
        const QString text = configuration.buildDeckContext();
        // Compared line by line, so that a failure points at the line that differs. The text ends
        // in a newline, hence the empty last element.
        QCOMPARE(text.split('\n'),
                 (QStringList{"USER INSTRUCTIONS (override base style but keep QUESTION:/ANSWER: format):", "P", "",
                              "EXAMPLE CARDS FROM THIS DECK:", "", "Example 1:", "Q: q1", "A: a1", "", "Example 2:",
                              "Q: q2", "A: a2", "",
                              "Please create a flashcard that follows the style and format of these examples.", ""}));
    }

    void promptIsVerbatim_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::newRow("one word") << "Concise";
        QTest::newRow("spaces only count") << "   ";
        QTest::newRow("kept untrimmed, multi-line") << " line one\nline two \n";
    }

    void promptIsVerbatim()
    {
        QFETCH(QString, prompt);
        DeckConfiguration configuration("Deck");
        configuration.prompt = prompt;
        QCOMPARE(configuration.buildDeckContext(), instructions + prompt + "\n\n");
    }

    void multiLineAndEmptyCardsAreTakenAsTheyAre()
    {
        DeckConfiguration configuration("Deck");
        SampleCard twoLines;
        twoLines.question = "first\nsecond";
        twoLines.answer = "";
        // The same card twice: repeats among the picked cards stay, as Example 1 and Example 2.
        // The empty answer still gets its "A: " with the trailing space.
        configuration.sampleCards = {twoLines, twoLines};
        QCOMPARE(configuration.buildDeckContext(),
                 "EXAMPLE CARDS FROM THIS DECK:\n\nExample 1:\nQ: first\nsecond\nA: \n\nExample 2:\nQ: first\nsecond\nA: \n"
                 "\nPlease create a flashcard that follows the style and format of these examples.\n");
    }

    void logsWhatItUsed()
    {
        // Has to exist before the call whose lines it is to catch. The text that
        // buildDeckContext() returns is not needed here.
        LogCapture log;
        DeckConfiguration configuration("Lang::French");
        configuration.sampleCards = cards("s", 1);
        configuration.buildDeckContext();
        QVERIFY(log.count("📚 [RAG] ") >= 2);
        QVERIFY(log.contains("Lang::French"));
        QVERIFY(log.contains("sq1"));
    }
};

CARDORA_TEST(DeckContextTest)
#include "DeckContextTest.moc"
