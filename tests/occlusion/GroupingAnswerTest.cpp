/*
 * Checks that GroupingAnswer::isYes() accepts a reply containing yes as a word of its own, in
 * either case and amid punctuation, and rejects it inside longer words.
 */
#include "TestRegistry.h"

#include "ai/GroupingAnswer.h"

#include <QTest>

using namespace cardora;

class GroupingAnswerTest : public QObject {
    Q_OBJECT
private slots:
    void yesAsAWholeWord_data()
    {
        // Column names and types must match the QFETCH calls in the test, which Qt runs once per
        // row.
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("yes");
        QTest::newRow("bare") << "YES" << true;
        QTest::newRow("lower case with stop") << "  yes.\n" << true;
        QTest::newRow("with reason") << "Yes, they form one label" << true;
        QTest::newRow("after a lead-in") << "The answer is YES" << true;
        QTest::newRow("after a colon") << "Answer: yes" << true;
        QTest::newRow("in quotes") << "\"Yes\"" << true;
        QTest::newRow("between dashes") << "--yes--" << true;
        // The first yes is buried in eyes, so the search must go on past a rejected hit.
        QTest::newRow("second occurrence whole") << "eyes? yes" << true;
        QTest::newRow("no") << "no" << false;
        QTest::newRow("inside eyes") << "EYES" << false;
        QTest::newRow("start of yesterday") << "Yesterday" << false;
        QTest::newRow("yes with a digit") << "yes2" << false;
        QTest::newRow("accented letter after") << "yesé" << false;
        QTest::newRow("empty") << "" << false;
    }

    void yesAsAWholeWord()
    {
        QFETCH(QString, reply);
        QFETCH(bool, yes);
        QCOMPARE(GroupingAnswer::isYes(reply), yes);
    }
};

CARDORA_TEST(GroupingAnswerTest)
#include "GroupingAnswerTest.moc"
