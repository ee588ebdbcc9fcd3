/*
 * Checks that text is counted and cut by grapheme cluster, what a reader takes for one character,
 * and not by UTF-16 unit. Each row gives a text, its number of clusters, a limit and the prefix
 * due for that limit, and one method runs both functions on it.
 */
#include "TestRegistry.h"

#include "base/Graphemes.h"

#include <QTest>

using namespace cardora;

class GraphemesTest : public QObject {
    Q_OBJECT
private slots:
    void countsAndCutsWholeClusters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("limit");
        QTest::addColumn<QString>("prefix");

        // Three emoji of two units each and two joiners: eight UTF-16 units, one cluster.
        const QString family = QStringLiteral("👨‍👩‍👧");
        const QString flag = QStringLiteral("🇫🇷");              // two regional indicators
        const QString accented = QStringLiteral("e\u0301");     // e + combining acute
        QTest::newRow("empty") << QString() << qsizetype(0) << qsizetype(3) << QString();
        QTest::newRow("plain, shorter than the limit") << "abc" << qsizetype(3) << qsizetype(5) << "abc";
        QTest::newRow("plain, cut") << "abcdef" << qsizetype(6) << qsizetype(2) << "ab";
        QTest::newRow("limit zero") << "abc" << qsizetype(3) << qsizetype(0) << QString();
        // A limit below zero gives nothing, where QString::left would give the whole text.
        QTest::newRow("negative limit") << "abc" << qsizetype(3) << qsizetype(-1) << QString();
        QTest::newRow("emoji family is one") << family + "ab" << qsizetype(3) << qsizetype(1) << family;
        // Four regional indicators pair up from the left, so a limit of 1 cuts after the second
        // one.
        QTest::newRow("flag is one") << flag + flag << qsizetype(2) << qsizetype(1) << flag;
        QTest::newRow("combining mark stays with its letter")
            << accented + accented + "x" << qsizetype(3) << qsizetype(2) << accented + accented;
        QTest::newRow("CR LF is one") << "a\r\nb" << qsizetype(3) << qsizetype(2) << "a\r\n";
        QTest::newRow("exactly the limit") << family + accented << qsizetype(2) << qsizetype(2) << family + accented;
        // Qt's finder splits the surrogate pair before an Indic letter.
        const QString thumbsUp = QStringLiteral("👍");
        // The thumb is two units and the letter one: a cut at 1 must keep both surrogates.
        QTest::newRow("emoji before a Telugu letter is one")
            << thumbsUp + QChar(0x0C07) << qsizetype(2) << qsizetype(1) << thumbsUp;
    }

    void countsAndCutsWholeClusters()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, limit);
        QFETCH(QString, prefix);
        QCOMPARE(graphemes::count(text), count);
        QCOMPARE(graphemes::prefix(text, limit), prefix);
    }
};

CARDORA_TEST(GraphemesTest)
#include "GraphemesTest.moc"
