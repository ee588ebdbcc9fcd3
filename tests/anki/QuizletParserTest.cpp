/*
 * Pins how a pasted Quizlet export becomes cards: which layout is chosen, how entries are split
 * and trimmed, what is skipped and which error ends the parse. The main table is checked by
 * flattening cards to one-line pairs and by picking the warnings out of the captured log, so both
 * compare as string lists. Layout detection and CSV splitting have tables of their own, which
 * narrow a failure down to one step.
 */
#include "LogCapture.h"
#include "TestRegistry.h"

#include "anki/QuizletImportError.h"
#include "anki/QuizletParser.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// The three error sentences stand for blank input, input with no known layout, and a known layout
// that yields no card.
const QString emptyInput = "Please paste your Quizlet export text";
const QString invalidFormat = "Could not detect format. Make sure you copied the export correctly.";
const QString noCards = "No valid cards found. Check that each line has a term and definition.";

QStringList asPairs(const QList<QuizletCard>& cards)
{
    QStringList pairs;
    for (const QuizletCard& card : cards)
        pairs.append(card.term + " | " + card.definition);
    return pairs;
}

// The success line is logged as well, so only lines that start with the warning sign are kept for
// comparison.
QStringList warnings(const LogCapture& log)
{
    QStringList result;
    for (const QString& line : log.lines())
        if (line.startsWith("⚠️"))
            result.append(line);
    return result;
}
} // namespace

class QuizletParserTest : public QObject {
    Q_OBJECT

private slots:
    // Pasted exports as users bring them: expected "term | definition" pairs,
    // or the sentence of the error, and the skip lines written on the way.
    void parsesPastedExports_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("skipped");

        const QStringList none;
        // Custom layout
        QTest::newRow("custom") << "hola-*-hello-+-adiós-*-goodbye" << QStringList{"hola | hello", "adiós | goodbye"}
                                << "" << none;
        // The final separator leaves a chunk holding only a newline. It is dropped without a skip
        // line, unlike a chunk that has text but no -*-.
        QTest::newRow("custom, trailing card separator") << "a-*-b-+-c-*-d-+-\n" << QStringList{"a | b", "c | d"}
                                                         << "" << none;
        // The first line, "to be", holds neither separator, so the custom layout is recognised
        // beyond the first line, which is not so for tabs. Trimming touches only the ends of an
        // entry; breaks inside it stay, CRLF included.
        QTest::newRow("custom, lines kept inside entries")
            << "to be\nor not -*- line one\r\nline two\n-+-\nx-*-y"
            << QStringList{"to be\nor not | line one\r\nline two", "x | y"} << "" << none;
        // Numbers count chunks from 1, skipped ones included, so the middle chunk is card 2.
        QTest::newRow("custom, chunk without -*-")
            << "a-*-b-+-just text-+-c-*-d" << QStringList{"a | b", "c | d"} << ""
            << QStringList{"⚠️ Skipping card 2: missing -*- separator"};
        QTest::newRow("custom, blank term") << "  -*-def-+-a-*-b" << QStringList{"a | b"} << ""
                                            << QStringList{"⚠️ Skipping card 1: empty term or definition"};
        // Of the three pieces only the first two are used; c disappears without a log line.
        QTest::newRow("custom, third piece lost") << "a-*-b-*-c-+-d-*-e" << QStringList{"a | b", "d | e"} << ""
                                                  << none;
        QTest::newRow("custom wins over tabs") << "a\tb-*-c-+-d-*-e" << QStringList{"a\tb | c", "d | e"} << ""
                                               << none;
        // The custom layout needs both separators. One card has no -+-, and with no tab or comma
        // to fall back on the input is refused.
        QTest::newRow("single custom card is no layout") << "term-*-definition" << QStringList{} << invalidFormat
                                                         << none;

        // Tab layout
        QTest::newRow("tab") << "hola\thello\nadiós\tgoodbye" << QStringList{"hola | hello", "adiós | goodbye"}
                             << "" << none;
        QTest::newRow("tab, Windows line ends and blank lines")
            << "\r\nhola\thello\r\n\r\n\r\nadiós\tgoodbye\r\n" << QStringList{"hola | hello", "adiós | goodbye"}
            << "" << none;
        QTest::newRow("tab, extra columns ignored") << "a\tb\tc" << QStringList{"a | b"} << "" << none;
        // A line without a tab is held back and joined to the next one, so "term start" waits
        // until "term end" brings the tab and the definition.
        QTest::newRow("tab, term over two lines") << "a\tb\nterm start\nterm end\tdef"
                                                  << QStringList{"a | b", "term start\nterm end | def"} << ""
                                                  << none;
        // The tab at the end of the first line does not survive: "a" counts as the start of a term
        // and is joined to "b".
        QTest::newRow("tab, trailing tab joins the next card") << "a\t\nb\tc" << QStringList{"a\nb | c"} << ""
                                                               << none;
        // Unlike a trailing tab, this blank second column is followed by a third, so the line does
        // split. Its definition trims to nothing and the line is skipped instead of being joined
        // to the next.
        QTest::newRow("tab, empty definition")
            << "a\t \tz\r\nb\tc" << QStringList{"b | c"} << ""
            << QStringList{"⚠️ Skipping line 1: empty term or definition"};
        // The tab is looked for before the comma, so commas stay part of the text.
        QTest::newRow("tab wins over comma") << "a, b\tc, d" << QStringList{"a, b | c, d"} << "" << none;
        QTest::newRow("tab, no-break spaces trimmed") << QString("\u00a0hola\u00a0\tmundo ")
                                                      << QStringList{"hola | mundo"} << "" << none;

        // CSV
        QTest::newRow("csv, first line decides")
            << "a,b\nc\td" << QStringList{"a | b"} << ""
            << QStringList{"⚠️ Skipping line 2: only 1 column(s)"};
        QTest::newRow("csv, quoted comma") << "\"Hello, world\", greeting" << QStringList{"Hello, world | greeting"}
                                           << "" << none;
        QTest::newRow("csv, doubled quotes") << "\"say \"\"hi\"\"\",x" << QStringList{"say \"hi\" | x"} << ""
                                             << none;
        // A quote in the middle of a field switches quoting on or off and is itself dropped. The
        // first comma falls between the two quotes, so ab, c,d and e run together as abc,de.
        QTest::newRow("csv, quote inside a field") << "ab\"c,d\"e,f" << QStringList{"abc,de | f"} << "" << none;
        // Trimming happens after the quotes are removed, so quoting does not protect outer spaces.
        QTest::newRow("csv, spaces inside quotes trimmed") << "\" a \",\" b \"" << QStringList{"a | b"} << ""
                                                           << none;
        QTest::newRow("csv, empty quoted term")
            << "\"\",x\na,b" << QStringList{"a | b"} << ""
            << QStringList{"⚠️ Skipping line 1: empty term or definition"};
        // The last comma opens an empty third field, which is ignored like other columns past the
        // second.
        QTest::newRow("csv, trailing comma") << "a,b," << QStringList{"a | b"} << "" << none;
        QTest::newRow("csv, header is a card") << "term,definition\nperro,dog"
                                               << QStringList{"term | definition", "perro | dog"} << "" << none;
        QTest::newRow("csv, line numbers count CRLF blanks")
            << "a,b\r\nnocomma\r\nc,d" << QStringList{"a | b", "c | d"} << ""
            << QStringList{"⚠️ Skipping line 3: only 1 column(s)"};
        // Quoting does not carry over to the next line. The first line becomes one field, comma
        // included, and the second is parsed as usual.
        QTest::newRow("csv, unterminated quote runs to the line end")
            << "\"a,b\nc,d" << QStringList{"c | d"} << "" << QStringList{"⚠️ Skipping line 1: only 1 column(s)"};

        // Whole-input failures
        QTest::newRow("only blanks") << " \t\r\n \u3000 \n" << QStringList{} << emptyInput << none;
        QTest::newRow("plain words") << "just words\nmore words" << QStringList{} << invalidFormat << none;
        // Both lines have a comma, so the layout is known, but each lacks one side. The skip lines
        // are logged before the error is thrown.
        QTest::newRow("every line skipped")
            << "a,\n,b" << QStringList{} << noCards
            << QStringList{"⚠️ Skipping line 1: empty term or definition",
                           "⚠️ Skipping line 2: empty term or definition"};
        // The first line's tab selects the tab layout, but neither line has text on both sides of
        // a tab. Both are held as the start of a term that is never completed, and they are
        // dropped without a skip line.
        QTest::newRow("continuation lines left at the end") << "a\t\n\tb" << QStringList{} << noCards << none;
    }

    void parsesPastedExports()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, cards);
        QFETCH(QString, error);
        QFETCH(QStringList, skipped);
        LogCapture log;
        try {
            const QList<QuizletCard> parsed = QuizletParser::parseQuizletExport(input);
            // Reached only when nothing was thrown, so a row that expects an error fails here.
            QVERIFY2(error.isEmpty(), "expected an error");
            QCOMPARE(asPairs(parsed), cards);
            QVERIFY(log.contains(QString("✅ Parsed %1 cards from Quizlet export").arg(cards.size())));
        } catch (const QuizletImportError& thrown) {
            // A row that expects cards has an empty error, so an unexpected throw fails this
            // comparison too.
            QCOMPARE(thrown.description(), error);
        }
        // Compared on both paths, because lines can be skipped before an error as well.
        QCOMPARE(warnings(log), skipped);
    }

    void onlyTheFirstNonBlankLineDecidesTheLayout_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("format");
        QTest::newRow("both custom separators") << "x -*- y -+- z" << int(QuizletExportFormat::Custom);
        QTest::newRow("tab and comma") << "a,b\tc" << int(QuizletExportFormat::Tab);
        QTest::newRow("comma and quote") << "\"a\",b" << int(QuizletExportFormat::Csv);
        QTest::newRow("blank first lines") << " \t \n\na\tb" << int(QuizletExportFormat::Tab);
        QTest::newRow("later tab ignored") << "a b\nc\td" << int(QuizletExportFormat::Unrecognized);
        // Custom needs -*- and -+- together; one alone does not count, and this text has no tab or
        // comma either.
        QTest::newRow("only one custom separator") << "a -*- b" << int(QuizletExportFormat::Unrecognized);
    }

    void onlyTheFirstNonBlankLineDecidesTheLayout()
    {
        QFETCH(QString, text);
        QFETCH(int, format);
        QCOMPARE(int(QuizletParser::detectQuizletFormat(text)), format);
    }

    void csvLineSplitting_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("fields");
        // The result has one more field than there are unquoted commas, so an empty line still
        // gives one field and two commas give three.
        QTest::newRow("empty line") << "" << QStringList{""};
        // The splitter leaves spaces alone; they are trimmed later, when the parser builds the
        // card.
        QTest::newRow("untrimmed fields") << " a , b " << QStringList{" a ", " b "};
        QTest::newRow("quoted comma") << "\"a,b\",c" << QStringList{"a,b", "c"};
        QTest::newRow("empty fields") << ",," << QStringList{"", "", ""};
    }

    void csvLineSplitting()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, fields);
        QCOMPARE(QuizletParser::splitCSVLine(line), fields);
    }
};

CARDORA_TEST(QuizletParserTest)
#include "QuizletParserTest.moc"
