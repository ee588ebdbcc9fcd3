/*
 * Pins the exact wording sent to the AI model and the way FlashcardPrompts joins its pieces into
 * system and user prompts. The first tests fix the length, the edges and the special characters of
 * single pieces. The later ones rebuild the expected prompts from those same pieces, so they check
 * order and separators rather than wording. A changed text therefore shows up in the piece tests,
 * and a changed assembly in the prompt tests.
 */
#include "TestRegistry.h"

#include "ai/FlashcardPrompts.h"
#include "base/Graphemes.h"

#include <QTest>

using namespace cardora;

class PromptsTest : public QObject {
    Q_OBJECT

private slots:
    // The edges matter because pieces are joined without a separator. A role text ends in "\n\n"
    // and the patterns start with "Q", which leaves one blank line; an output format brings its
    // own single leading newline.
    void piecesHaveTheirExactLength_data()
    {
        QTest::addColumn<QString>("piece");
        QTest::addColumn<qsizetype>("length");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        // Lengths are in user-perceived characters, not in UTF-16 units, and must be updated with
        // any edit to the text.
        QTest::newRow("clozeRole") << FlashcardPrompts::clozeRoleText() << qsizetype(209) << "R" << "\n\n";
        QTest::newRow("basicRole") << FlashcardPrompts::basicRoleText() << qsizetype(231) << "R" << "\n\n";
        QTest::newRow("questionPatterns") << FlashcardPrompts::questionPatternsText() << qsizetype(763) << "Q" << "s.";
        QTest::newRow("clozeListHandling") << FlashcardPrompts::clozeListHandlingText() << qsizetype(617) << "\n\nL" << "m.";
        QTest::newRow("clozeOutputFormat") << FlashcardPrompts::clozeOutputFormatText() << qsizetype(183) << "\nO" << "m.";
        QTest::newRow("basicOutputFormat") << FlashcardPrompts::basicOutputFormatText() << qsizetype(223) << "\nO" << "e.";
        QTest::newRow("reverseMode") << FlashcardPrompts::reverseModeText() << qsizetype(335) << "\nR" << "t.";
        QTest::newRow("userPrompt") << FlashcardPrompts::userPromptText() << qsizetype(307) << "C" << ":\n\n";
        QTest::newRow("reverseUserPrompt") << FlashcardPrompts::reverseUserPromptText() << qsizetype(384) << "C" << "(to invert):\nQUESTION: ";
    }

    void piecesHaveTheirExactLength()
    {
        QFETCH(QString, piece);
        QFETCH(qsizetype, length);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QCOMPARE(graphemes::count(piece), length);
        QVERIFY(piece.startsWith(first));
        QVERIFY(piece.endsWith(last));
        QVERIFY(!piece.startsWith(QLatin1Char('\n') + first));
        // For a last part of "\n\n" this limits the piece to exactly two trailing newlines;
        // endsWith(last) alone would also accept three.
        QVERIFY(!piece.endsWith(QLatin1Char('\n') + last));
    }

    void typographicCharactersArePartOfTheText()
    {
        // The length test can't see a one-for-one swap, such as a hyphen for this en dash, so the
        // characters are matched literally. The basic role text has three ASCII dots where the
        // list handling has a single ellipsis.
        QVERIFY(FlashcardPrompts::clozeListHandlingText().contains(QStringLiteral("(2–4 items)")));
        QVERIFY(FlashcardPrompts::clozeListHandlingText().contains(QStringLiteral("\n  - Default:")));
        QVERIFY(FlashcardPrompts::clozeListHandlingText().contains(QStringLiteral("\n    \"What are the [N] …?\"")));
        QVERIFY(FlashcardPrompts::reverseUserPromptText().contains(QStringLiteral("(e.g., “the two types are …”)")));
        QVERIFY(FlashcardPrompts::basicRoleText().contains(QStringLiteral("MAY ask \"What are the N...?\")")));
    }

    void clozeSystemPrompt()
    {
        // The reverse flag is true here, yet the expected prompt has no reverse section: Cloze
        // ignores the flag.
        const QString withoutContext = FlashcardPrompts::systemPrompt("Cloze", {}, true);
        QCOMPARE(withoutContext, FlashcardPrompts::clozeRoleText() + FlashcardPrompts::questionPatternsText()
                     + FlashcardPrompts::clozeListHandlingText() + FlashcardPrompts::clozeOutputFormatText());
        QVERIFY(!withoutContext.contains(QStringLiteral("REVERSE MODE")));

        const QString context = QStringLiteral("USER INSTRUCTIONS (override base style but keep QUESTION:/ANSWER: format):\nBe short\n\n");
        const QString withContext = FlashcardPrompts::systemPrompt("Cloze", context, false);
        // systemPrompt puts a blank line before the context and nothing after it. The context's
        // own "\n\n" and the leading newline of the output format make up the rest.
        QVERIFY(withContext.contains(QStringLiteral("- 1–2 clozes maximum per item.\n\n") + context + QStringLiteral("\nOUTPUT FORMAT (STRICT):")));
    }

    void basicSystemPrompt_data()
    {
        QTest::addColumn<QString>("cardType");
        QTest::addColumn<QString>("context");
        QTest::addColumn<bool>("reverse");
        QTest::addColumn<QString>("joint");      // the text between the patterns and the output format
        QTest::newRow("no context") << "Basic" << QString() << false << QString();
        // Only the exact spelling "Cloze" selects the cloze prompt; other card types get the basic
        // one.
        QTest::newRow("lower-case cloze is not Cloze") << "cloze" << QString() << false << QString();
        QTest::newRow("context") << "Basic (and reversed)" << QStringLiteral("Example 1:\nQ: a\nA: b\n") << false
                                 << QStringLiteral("\n\nExample 1:\nQ: a\nA: b\n");
        // The joint stays empty because the reverse text comes after the output format. The flag
        // decides this, not the card type: "Basic (and reversed)" above gets no reverse text.
        QTest::newRow("reverse") << "Basic" << QString() << true << QString();
    }

    void basicSystemPrompt()
    {
        QFETCH(QString, cardType);
        QFETCH(QString, context);
        QFETCH(bool, reverse);
        QFETCH(QString, joint);
        QString expected = FlashcardPrompts::basicRoleText() + FlashcardPrompts::questionPatternsText() + joint
            + FlashcardPrompts::basicOutputFormatText();
        if (reverse)
            expected += FlashcardPrompts::reverseModeText();
        const QString prompt = FlashcardPrompts::systemPrompt(cardType, context, reverse);
        QCOMPARE(prompt, expected);
        // The expected string is built from the pieces themselves, so this literal also fixes the
        // words on both sides of the seam.
        if (context.isEmpty())
            QVERIFY(prompt.contains(QStringLiteral("Wozniak principles.\nOUTPUT FORMAT (STRICT):")));
    }

    void userPrompts()
    {
        // The source text is appended untrimmed, and the question and answer are ignored when
        // reverse is false.
        QCOMPARE(FlashcardPrompts::userPrompt("  text ", false, QString("q"), QString("a")),
                 FlashcardPrompts::userPromptText() + "  text ");
        // The reverse form needs both parts; empty ones count.
        QCOMPARE(FlashcardPrompts::userPrompt("T", true, QString("q"), std::nullopt),
                 FlashcardPrompts::userPromptText() + "T");
        // QString() is a null string but still a present optional, so the reverse form is used and
        // "ANSWER: " is followed by nothing.
        QCOMPARE(FlashcardPrompts::userPrompt("T", true, QString("What is X?"), QString()),
                 FlashcardPrompts::reverseUserPromptText() + "What is X?\nANSWER: \n\nSource text:\n\nT");
        QVERIFY(FlashcardPrompts::userPrompt("T", true, QString("Q"), QString("A"))
                    .endsWith(QStringLiteral("CURRENT CARD (to invert):\nQUESTION: Q\nANSWER: A\n\nSource text:\n\nT")));
    }
};

CARDORA_TEST(PromptsTest)
#include "PromptsTest.moc"
