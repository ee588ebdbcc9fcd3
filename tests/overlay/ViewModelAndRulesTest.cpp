/*
 * Checks the editor's view model and the pure functions beside it that work out window sizes,
 * grammar questions and pieces of media names. Most tests come in pairs: Qt Test runs a slot once
 * for each row its `_data` partner adds, and QFETCH and QTEST find the columns by name, so a
 * renamed column must be renamed in both. Only the view model tests need a fixture, which supplies
 * the preferences the model is built from; the rest pass values straight to static functions and
 * compare the results. No state is shared between slots.
 */
#include "OverlayFixture.h"
#include "TestRegistry.h"

#include "overlay/GrammarExercise.h"
#include "overlay/MediaNames.h"
#include "overlay/OverlayFrameRules.h"
#include "overlay/OverlayViewModel.h"

#include <QSignalSpy>
#include <QTest>

// Stands at global scope because the macro specializes a Qt template; it lets a whole report
// travel as one test column.
Q_DECLARE_METATYPE(cardora::OverlayFrameRules::HeightReport)

namespace cardora {

using Report = OverlayFrameRules::HeightReport;

class ViewModelAndRulesTest : public QObject {
    Q_OBJECT
private slots:
    void viewModelPlacesTheCapturedTextByTheRememberedType_data()
    {
        QTest::addColumn<QString>("cardType");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("back");
        QTest::addColumn<bool>("resetFront");
        QTest::addColumn<bool>("resetBack");
        // A captured sentence goes to the back for a Grammar card, and the cursor reset follows it
        // there. With no text the reset stays on the front, as the next row shows.
        QTest::newRow("grammar sentence") << "Grammar" << "She has gone." << "" << "She has gone." << false << true;
        QTest::newRow("grammar empty") << "Grammar" << "" << "" << "" << true << false;
        QTest::newRow("basic") << "Basic" << "Paris" << "Paris" << "" << true << false;
        // A type the editor does not know is neither replaced nor refused: its name survives and
        // the text is placed as for Basic.
        QTest::newRow("unknown type kept") << "Flash" << "x" << "x" << "" << true << false;
    }
    void viewModelPlacesTheCapturedTextByTheRememberedType()
    {
        QFETCH(QString, cardType);
        QFETCH(QString, text);
        test::OverlayFixture f;
        // The preferences are set before the view model is built, since the checks read what it
        // holds straight after construction.
        f.setPreferences([&](auto& p) {
            p.cardType = cardType;
            p.grammarType = QStringLiteral("order");
        });
        OverlayViewModel vm(text, f.preferences);
        QCOMPARE(vm.cardType(), cardType);
        QCOMPARE(vm.grammarType(), QStringLiteral("order"));
        QTEST(vm.frontText(), "front");
        QTEST(vm.backText(), "back");
        QTEST(vm.shouldResetFrontCursor(), "resetFront");
        QTEST(vm.shouldResetBackCursor(), "resetBack");
        QCOMPARE(vm.originalHighlightedText, text);
    }

    void viewModelDefaultsAndNotifiesEveryAssignment()
    {
        test::OverlayFixture f;
        OverlayViewModel vm(QStringLiteral("text"), f.preferences);
        QCOMPARE(vm.cardType(), QStringLiteral("Basic"));
        QCOMPARE(vm.grammarType(), QStringLiteral("choice"));
        QVERIFY(!vm.isGenerating() && !vm.aiError() && !vm.translation() && !vm.selectedImageData());
        QSignalSpy spy(&vm, &OverlayViewModel::frontTextChanged);
        vm.setFrontText(QStringLiteral("same"));
        // The second call assigns the value already held and must still notify, so the spy counts
        // 2. A setter that returned early on an equal value would fail here.
        vm.setFrontText(QStringLiteral("same"));
        QCOMPARE(spy.size(), 2);
        vm.setFrontText(QStringLiteral("edited"));
        // Editing the front leaves the captured text as it was at construction.
        QCOMPARE(vm.originalHighlightedText, QStringLiteral("text"));
    }

    void initialSizeAndLimits()
    {
        QCOMPARE(OverlayFrameRules::initialSize(std::nullopt), QSize(500, 520));
        // A remembered size is taken as it is, even with a height of 0; limits are applied by
        // clamp, not here.
        QCOMPARE(OverlayFrameRules::initialSize(QSizeF(420, 0)), QSize(420, 0));
        // The second argument is the lower bound and the upper one is 550 by 700: 100 is raised to
        // 360 and 900 cut to 700.
        QCOMPARE(OverlayFrameRules::clamp(QSize(100, 900), QSize(360, 330)), QSize(360, 700));
        QCOMPARE(OverlayFrameRules::clamp(QSize(600, 200), QSize(360, 510)), QSize(550, 510));
        QCOMPARE(OverlayFrameRules::clamp(QSize(400, 600), QSize(360, 330)), QSize(400, 600));
    }

    void minimumHeightSumsTheRowsShown_data()
    {
        QTest::addColumn<Report>("report");
        QTest::addColumn<int>("height");
        // Builds a report from a card type and any number of setters, applied from left to right,
        // so that a row names only the flags it turns on.
        const auto make = [](QString type, auto... flags) {
            Report r;
            r.cardType = type;
            (flags(r), ...);
            return r;
        };
        const auto generating = [](Report& r) { r.generating = true; };
        const auto error = [](Report& r) { r.aiError = true; };
        const auto offline = [](Report& r) { r.ankiNotConnected = true; };
        const auto status = [](Report& r) { r.statusMessage = true; };
        const auto signIn = [](Report& r) { r.signInWarning = true; };
        const auto translation = [](Report& r) { r.translation = true; };
        const auto grammar = [](Report& r) { r.grammar = r.grammarSecond = true; };
        const auto limit = [](Report& r) { r.characterLimitWarning = true; };
        QTest::newRow("basic") << make("Basic") << 330;
        QTest::newRow("cloze") << make("Cloze") << 380;
        QTest::newRow("grammar") << make("Grammar", grammar) << 510;
        // Rows add to the type's own height: 330 for Basic plus 100 for these two together gives
        // 430.
        QTest::newRow("generating+error") << make("Basic", generating, error) << 430;
        QTest::newRow("offline") << make("Basic", offline) << 410;
        QTest::newRow("status+sign-in") << make("Basic", status, signIn) << 430;
        QTest::newRow("translation+limit") << make("Vocabulary", translation, limit) << 440;
        // Grammar's 510, 80 for offline and 100 for generating with error already make 690, so the
        // sign-in row takes the sum past the cap.
        QTest::newRow("capped at 700") << make("Grammar", grammar, offline, generating, error, signIn) << 700;
    }
    void minimumHeightSumsTheRowsShown()
    {
        QFETCH(Report, report);
        QTEST(OverlayFrameRules::minimumHeight(report), "height");
    }

    void heightFollowsTheMinimumKeepingTheUsersExtra_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("expected");
        QTest::newRow("grow for grammar") << 330 << 510 << 330 << 510;
        QTest::newRow("shrink back") << 510 << 330 << 510 << 330;
        // The user's extra is current less previous minimum, 430 - 330 = 100, and is put on top of
        // the new minimum: 510 + 100 = 610.
        QTest::newRow("extra 100 kept") << 430 << 510 << 330 << 610;
        QTest::newRow("never above 700") << 650 << 510 << 330 << 700;
        // Here the extra is negative, 300 - 380 = -80, which would give 250; the new minimum of
        // 330 wins.
        QTest::newRow("never below minimum") << 300 << 330 << 380 << 330;
    }
    void heightFollowsTheMinimumKeepingTheUsersExtra()
    {
        QFETCH(int, current);
        QFETCH(int, minimum);
        QFETCH(int, previous);
        QTEST(OverlayFrameRules::adjustedHeight(current, minimum, previous), "expected");
    }

    void grammarQuestions_data()
    {
        QTest::addColumn<QString>("sentence");
        QTest::addColumn<QString>("phrase");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("question");
        QTest::newRow("choice") << "She has gone to school." << "has gone" << "choice" << "She _ to school.";
        QTest::newRow("order") << "She has gone to school." << "has gone" << "order" << "She to school.\n(has gone)";
        QTest::newRow("form") << "She has gone to school." << "has gone" << "Form" << "She ___ to school.";
        // Taking the phrase out leaves stray spaces at the start and doubled ones inside; the
        // expected text has them trimmed and collapsed.
        QTest::newRow("order at start") << "Has  she gone  ?" << "Has" << "order" << "she gone ?\n(Has)";
        QTest::newRow("first occurrence only") << "a b a" << "a" << "choice" << "_ b a";
        QTest::newRow("unknown type is a blank") << "x y" << "y" << "gap" << "x _";
    }
    void grammarQuestions()
    {
        QFETCH(QString, sentence);
        QFETCH(QString, phrase);
        QFETCH(QString, type);
        // A missing question becomes a visible text, so a failed row reports a mismatch instead of
        // reading an empty optional.
        QTEST(GrammarExercise::question(sentence, phrase, type).value_or(QStringLiteral("<none>")), "question");
    }

    void grammarSearchIsCaseSensitiveAndTheAudioLineIsNotTheSentence()
    {
        QVERIFY(!GrammarExercise::question(QStringLiteral("the cat"), QStringLiteral("The"), QStringLiteral("choice")));
        QCOMPARE(GrammarExercise::sentenceOf(QStringLiteral("Hi there.\n\n[sound:de_Hi_m_audio.mp3]")),
                 QStringLiteral("Hi there."));
        QCOMPARE(GrammarExercise::sentenceOf(QStringLiteral("Hi there.\n\n(Generating audio...)")),
                 QStringLiteral("Hi there."));
        // A sound tag that opens the text and is followed by more words is part of the sentence
        // and must not be cut.
        QCOMPARE(GrammarExercise::sentenceOf(QStringLiteral("[sound:x] in the middle\nstays")),
                 QStringLiteral("[sound:x] in the middle\nstays"));
    }

    void mediaNamePieces()
    {
        QCOMPARE(MediaNames::safeCode(QStringLiteral("zh-Hans_2")), QStringLiteral("zh-Hans_2"));
        // A code with a character that is not accepted is replaced whole, not stripped down to
        // "x".
        QCOMPARE(MediaNames::safeCode(QStringLiteral("../x")), QStringLiteral("unknown"));
        QCOMPARE(MediaNames::safeCode(QStringLiteral("de]\"")), QStringLiteral("unknown"));
        QCOMPARE(MediaNames::safeCode(QString()), QStringLiteral("unknown"));
        QCOMPARE(MediaNames::cleanWord(QStringLiteral("Ich_habe_es")), QStringLiteral("Ichhabees"));
        // Underscores are removed from a word, and one made of nothing else falls back to
        // "unknown" so that the piece is never empty.
        QCOMPARE(MediaNames::cleanWord(QStringLiteral("__")), QStringLiteral("unknown"));
        const QString shortSentence = QStringLiteral("Short sentence.");
        QCOMPARE(MediaNames::sentenceAudioSuffix(shortSentence, QStringLiteral("f")), QStringLiteral("f"));
        // The two sentences share their first 50 characters and differ only after them, so a
        // suffix drawn from the beginning alone would be the same for both.
        const QString common = QString(50, u'a');
        const QString one = MediaNames::sentenceAudioSuffix(common + QStringLiteral(" one"), QStringLiteral("m"));
        const QString two = MediaNames::sentenceAudioSuffix(common + QStringLiteral(" two"), QStringLiteral("m"));
        QVERIFY(one.startsWith(QStringLiteral("m_")));
        QVERIFY(one != two);
    }
};

CARDORA_TEST(ViewModelAndRulesTest)

} // namespace cardora

#include "ViewModelAndRulesTest.moc"
