/*
 * Checks the onboarding pages through their widgets: the texts and symbols a page shows, what a
 * click on a survey card records and marks, and which page the container puts up as the view model
 * changes step. Most tests take a model from OnboardingFixture, build a page or an
 * OnboardingContentView over it, then drive the model or the mouse and read the widgets back with
 * findChild and findChildren. Animations are instant for the whole run, except in one test that
 * needs a real fade and has to restore the setting. A function ending in _data supplies the rows
 * for its namesake.
 */
#include "Clipping.h"
#include "OnboardingFixture.h"
#include "PlainPages.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "onboarding/CompletionStep.h"
#include "onboarding/OnboardingContentView.h"
#include "onboarding/OnboardingSuccessView.h"
#include "onboarding/SurveyChoiceCard.h"
#include "onboarding/UseCaseCard.h"
#include "onboarding/UseCaseStep.h"
#include "onboarding/WelcomeStep.h"

#include <QLabel>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

// Every text the page shows, top to bottom (symbols have none).
QStringList textsOf(const QWidget& page)
{
    // The order comes from the object tree and not from positions on screen, so a page that
    // creates its labels in another order than it shows them would fail the comparisons below.
    QStringList texts;
    // The pages read this way have not been shown, so isVisible() would be false for each of their
    // labels. isHidden() leaves out just those hidden on their own account.
    for (const QLabel* label : page.findChildren<QLabel*>())
        if (!label->text().isEmpty() && !label->isHidden())
            texts << label->text();
    return texts;
}

// Walks the tree as textsOf() does, so the names come in creation order. Hidden symbols are
// included, and a symbol used twice is listed twice.
QStringList symbolsOf(const QWidget& page)
{
    QStringList names;
    for (const SymbolLabel* symbol : page.findChildren<SymbolLabel*>())
        names << symbol->symbol();
    return names;
}

// Spelled by code point, these two cannot be mistaken for the ASCII hyphen and the straight quote,
// which look much the same in an expected text but do not compare equal.
const QString enDash = QString(QChar(0x2013));
const QString apostrophe = QString(QChar(0x2019));

} // namespace

class OnboardingPagesTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once, before the first test. Tests below read the page straight after a
    // step change without waiting, so no fade may be under way then.
    void initTestCase() { Animations::setInstant(true); }

    // The list is compared whole and in order: the title, the line under it, then a heading and a
    // line for each of three features. A text added, dropped or moved fails the test.
    void welcomePageTexts()
    {
        WelcomeStep page;
        QCOMPARE(textsOf(page), (QStringList{
                                    "Welcome to Cardora",
                                    "Create Anki flashcards from any text, anywhere on your desktop",
                                    "AI-Powered",
                                    "Generate perfect flashcards instantly with AI",
                                    "One Shortcut",
                                    "Press Ctrl+Alt+A to capture text anywhere",
                                    "Works with Anki",
                                    "Seamlessly integrates with your existing decks",
                                }));
        QCOMPARE(symbolsOf(page), (QStringList{"sparkles", "keyboard", "link"}));
        // No app icon image in this build: the tile stands in, at the icon's size.
        auto* tile = page.findChild<QWidget*>(QStringLiteral("appIconTile"));
        // QVERIFY leaves the test when it fails, so a missing tile is reported here and not
        // dereferenced on the next line.
        QVERIFY(tile);
        QCOMPARE(tile->size(), QSize(120, 120));
    }

    void completionPageTexts()
    {
        CompletionStep page;
        QCOMPARE(textsOf(page), (QStringList{
                                    "You're All Set!",
                                    "Cardora is ready to help you create flashcards faster than ever",
                                    "Quick Tips",
                                    "Press Ctrl+Alt+A anytime to capture text",
                                    "Customize AI for each deck in Settings",
                                    "Use the regenerate button to try different card styles",
                                    "Ready to create amazing flashcards!",
                                }));
        // Five symbols go with seven texts: the names follow the Quick Tips heading, its three
        // tips and the closing line, while the title and the line under it have none.
        QCOMPARE(symbolsOf(page),
                 (QStringList{"lightbulb.fill", "keyboard", "gearshape", "arrow.clockwise", "sparkles"}));
    }

    void surveyQuestions_data()
    {
        // The index counts from 0 and the progress text from 1, so index 0 goes with "Question 1
        // of 3". The texts are those that come after the progress line.
        QTest::addColumn<int>("question");
        QTest::addColumn<QString>("progress");
        QTest::addColumn<QStringList>("texts");
        // Question 1 has no hint under it, which gives 1 + 5 cards x 2 = 11 texts. The other two
        // questions have a hint and four cards: 2 + 4 x 2 = 10.
        QTest::newRow("question 1")
            << 0 << "Question 1 of 3"
            << QStringList{"What will you use Cardora for?",
                           "Language Learning", "Learn vocabulary, phrases, and grammar",
                           "Medical School", "Master anatomy, drugs, and medical concepts",
                           "General Study", "Study any subject effectively",
                           "Programming & Tech", "Remember syntax, APIs, and concepts",
                           "Other", "Custom learning goals"};
        // These are the labels on the cards, not the answers that get stored: the card reading 15
        // to 30 min/day with an en dash is saved as "15-30 minutes" with a plain hyphen.
        QTest::newRow("question 2")
            << 1 << "Question 2 of 3"
            << QStringList{"How much time do you spend in Anki each day?", "Pick the range that feels closest.",
                           "< 15 min/day", "Quick check-ins or spaced reviews",
                           "15" + enDash + "30 min/day", "Consistent daily sessions",
                           "30" + enDash + "60 min/day", "Focused study blocks each day",
                           "1 hr+/day", "Deep study sessions or exam prep"};
        QTest::newRow("question 3")
            << 2 << "Question 3 of 3"
            << QStringList{"How long have you been using Anki?",
                           "We" + apostrophe + "ll personalize tips based on your experience.",
                           "Just getting started", "I" + apostrophe + "m brand new to Anki",
                           "Under 6 months", "Still building momentum",
                           "1" + enDash + "2 years", "Comfortable with spaced repetition",
                           "3+ years", "Power user / long-term learner"};
    }
    // The index is set before the page is built, so this covers the state a page starts in. A
    // change of question on a living page is tested in theSurveyFollowsItsQuestion().
    void surveyQuestions()
    {
        QFETCH(int, question);
        QFETCH(QString, progress);
        QFETCH(QStringList, texts);
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        model.setUseCaseQuestionIndex(question);
        UseCaseStep page(model);
        // The first two lines are the same whatever the question, and the progress line closes the
        // header, so the row's own texts can simply be appended.
        const QStringList header{"We" + apostrophe + "ll tailor Cardora to your studying style",
                                 "Answer each prompt, then tap continue to move to the next question.", progress};
        QCOMPARE(textsOf(page), header + texts);
        // Nothing is picked yet.
        for (const UseCaseCard* card : page.findChildren<UseCaseCard*>())
            QVERIFY(!card->isSelected());
        // Question 1 is made of UseCaseCards and question 2 of SurveyChoiceCards, so both kinds
        // are searched. The loop for a kind that is absent runs zero times.
        for (const SurveyChoiceCard* card : page.findChildren<SurveyChoiceCard*>())
            QVERIFY(!card->isSelected());
    }

    void useCaseSymbols()
    {
        OnboardingFixture f;
        UseCaseStep page(f.make());
        QStringList symbols;
        // The name is looked up through the static symbolOf() and not read from the card's drawn
        // symbol, so this checks the mapping and the order of the cards, not the painting.
        for (const UseCaseCard* card : page.findChildren<UseCaseCard*>())
            symbols << UseCaseCard::symbolOf(card->useCase());
        QCOMPARE(symbols, (QStringList{"character.book.closed.fill", "cross.case.fill", "book.fill",
                                       "chevron.left.forwardslash.chevron.right", "ellipsis.circle.fill"}));
    }

    void pickingACardRecordsItsAnswerOnly_data()
    {
        // The card number is its position among the page's buttons, from 0, and the last column is
        // the raw value expected in the model. Card 2 of question index 1 must give "30-60
        // minutes" with a hyphen, while card 2 of index 2 keeps the en dash in "2 Years".
        QTest::addColumn<int>("question");
        QTest::addColumn<int>("card");
        QTest::addColumn<QString>("stored");
        QTest::newRow("< 15 min/day") << 1 << 0 << "<15 minutes";
        QTest::newRow("30-60 min/day") << 1 << 2 << "30-60 minutes";
        QTest::newRow("1-2 years") << 2 << 2 << QString("1" + enDash + "2 Years");
        QTest::newRow("Programming") << 0 << 3 << "Programming & Tech";
    }
    void pickingACardRecordsItsAnswerOnly()
    {
        QFETCH(int, question);
        QFETCH(int, card);
        QFETCH(QString, stored);
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        // canProceed() depends on the step too. On the welcome step it is true without any answer,
        // so the check before the click would fail there.
        model.setCurrentStepIndex(int(OnboardingStep::useCase));
        model.setUseCaseQuestionIndex(question);
        UseCaseStep page(model);
        page.resize(700, 800);
        page.show();
        // Both card classes are QAbstractButtons, so one list serves every question. The row's
        // index holds as long as the page has no other button ahead of the cards.
        QList<QAbstractButton*> cards;
        for (QAbstractButton* button : page.findChildren<QAbstractButton*>())
            cards << button;
        QVERIFY(!model.canProceed());
        QTest::mouseClick(cards.at(card), Qt::LeftButton);
        // Gathers whatever the model holds in its three answer fields. A click that also wrote to
        // a second field would give two entries and fail against the one expected.
        QStringList answers;
        if (model.selectedUseCase())
            answers << rawValue(*model.selectedUseCase());
        if (model.dailyStudyTime())
            answers << rawValue(*model.dailyStudyTime());
        if (model.experienceDuration())
            answers << rawValue(*model.experienceDuration());
        QCOMPARE(answers, QStringList{stored});
        QVERIFY(model.canProceed());
        QCOMPARE(model.useCaseQuestionIndex(), question); // no moving on
        // The picked card alone is marked; picking another moves the mark.
        const auto marked = [&page] {
            // Searches the page afresh at each call and returns the positions of the marked cards.
            // Two marks, or none, therefore fail against a list of one.
            QList<int> indexes;
            int i = 0;
            for (QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
                // qobject_cast gives null for the wrong class, so a button of neither kind counts
                // as unmarked. It still advances the index, which keeps the positions in step with
                // those in the list of cards.
                const auto* useCase = qobject_cast<UseCaseCard*>(button);
                const auto* choice = qobject_cast<SurveyChoiceCard*>(button);
                if ((useCase && useCase->isSelected()) || (choice && choice->isSelected()))
                    indexes << i;
                ++i;
            }
            return indexes;
        };
        QCOMPARE(marked(), QList<int>{card});
        // White texts on the dark card, the usual colours on the others.
        for (int i = 0; i < cards.size(); ++i) {
            // The list was filled before the click, so this relies on a pick leaving the card
            // widgets in place and not building them again.
            const QList<QLabel*> labels = cards[i]->findChildren<QLabel*>();
            for (QLabel* label : labels) {
                if (label->text().isEmpty())
                    continue;
                // foregroundRole() is the palette role the label draws its text with, so the
                // colour read is the one in use. Comparing two bools checks both directions at
                // once: pure white on the picked card, anything else on the others.
                const QColor ink = label->palette().color(label->foregroundRole());
                QVERIFY2((ink.red() == 255 && ink.green() == 255 && ink.blue() == 255) == (i == card),
                         qPrintable(label->text()));
            }
        }
        // The second click has to land on a different card: card 0 is followed by card 1, any
        // other by card 0. In the row with card 2 the mark goes from 2 to 0.
        QTest::mouseClick(cards.at(card == 0 ? 1 : 0), Qt::LeftButton);
        QCOMPARE(marked(), QList<int>{card == 0 ? 1 : 0});
    }

    void theSurveyFollowsItsQuestion()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        // Set before the page exists, so the card has to be marked while the page is built.
        // General Study is the third use case, hence position 2 below.
        model.setSelectedUseCase(UseCase::generalStudy);
        UseCaseStep page(model);
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("surveyProgress"))->text(), QStringLiteral("Question 1 of 3"));
        QCOMPARE(page.findChildren<UseCaseCard*>().at(2)->isSelected(), true);
        // The index goes from 0 to 1 and the page must have changed its cards by the time the call
        // returns. Old cards that were merely hidden would still be found by findChildren().
        model.nextSurveyQuestion();
        QCOMPARE(page.findChild<QLabel*>(QStringLiteral("surveyProgress"))->text(), QStringLiteral("Question 2 of 3"));
        QCOMPARE(page.findChildren<UseCaseCard*>().size(), 0);
        QCOMPARE(page.findChildren<SurveyChoiceCard*>().size(), 4);
    }

    void theContainerShowsEachStepsPage_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("page");
        // The names identify the pages by objectName. The container makes welcomeStep and
        // completionStep itself, as the tests further down get them with no factories at all.
        QTest::newRow("welcome") << int(OnboardingStep::welcome) << "welcomeStep";
        QTest::newRow("useCase") << int(OnboardingStep::useCase) << "useCaseStep";
        QTest::newRow("accessibility") << int(OnboardingStep::accessibility) << "accessibilityPage";
        QTest::newRow("ankiConnect") << int(OnboardingStep::ankiConnect) << "ankiPage";
        QTest::newRow("account") << int(OnboardingStep::account) << "accountPage";
        QTest::newRow("guidedWalkthrough") << int(OnboardingStep::guidedWalkthrough) << "walkthroughPage";
        QTest::newRow("complete") << int(OnboardingStep::complete) << "completionStep";
    }
    void theContainerShowsEachStepsPage()
    {
        QFETCH(int, step);
        QFETCH(QString, page);
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        OnboardingStepFactories factories = plainPages();
        // Both halves of the binding below capture this by reference, so it is declared ahead of
        // the host and the view and outlives them.
        std::optional<QString> deck = QStringLiteral("Spanish");
        // Takes the place of the plain walkthrough page and copies the bound deck into a dynamic
        // property, where the test can read it. No deck at all would show as an empty string.
        factories.guidedWalkthrough = [](OnboardingViewModel&, Binding<std::optional<QString>> selected,
                                   Binding<std::optional<DeckConfiguration>>) {
            auto* widget = new QWidget;
            widget->setObjectName(QStringLiteral("walkthroughPage"));
            // The settings window's own deck choice arrives through the binding.
            widget->setProperty("deck", selected.value().value_or(QString()));
            return widget;
        };
        OnboardingContentView::Host host;
        host.selectedDeckForConfig = {[&deck] { return deck; }, [&deck](const std::optional<QString>& v) { deck = v; }};
        OnboardingContentView view(model, factories, nullptr, host);
        // The view already stands at the welcome step, so for the other rows this is a change on a
        // living container. The welcome row checks the page made by the constructor.
        model.setCurrentStepIndex(step);
        QCOMPARE(view.page()->objectName(), page);
        if (page == QLatin1String("walkthroughPage"))
            QCOMPARE(view.page()->property("deck").toString(), QStringLiteral("Spanish"));
    }

    // The success panel's message wraps inside its 420 points and shows
    // every line, centred, on a page as wide as the onboarding's.
    void theSuccessPanelShowsItsWholeMessage_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("width");
        QTest::newRow("Anki, onboarding width")
            << "Connected to Anki" << "Cardora is successfully connected to Anki and ready to create cards." << 836;
        // At 300 the page is narrower than the 420 limit, so the message has to give way to the
        // page. In the wide rows it is the limit that has to hold.
        QTest::newRow("Anki, narrow") << "Connected to Anki"
                                      << "Cardora is successfully connected to Anki and ready to create cards." << 300;
        QTest::newRow("account") << "Account Ready" << "You're signed in and ready to use AI features." << 836;
    }
    void theSuccessPanelShowsItsWholeMessage()
    {
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(int, width);
        QWidget page;
        auto* column = layout::column(&page, 0);
        column->addWidget(new OnboardingSuccessView(title, message));
        // The stretch takes the spare height, so the panel gets its own height and not the page's
        // 640. A wrapped message that asked for too little room would then be cut off and show up
        // in clippedTexts().
        column->addStretch(1);
        page.resize(width, 640);
        page.show();
        // Wrapping and positions are settled by the layout once the page is shown, and the checks
        // below read real geometry.
        QVERIFY(QTest::qWaitForWindowExposed(&page, waitLimitMs));
        QCOMPARE(clippedTexts(&page), QStringList());
        auto* label = page.findChild<QLabel*>(QStringLiteral("successMessage"));
        QCOMPARE(label->text(), message);
        QVERIFY(label->width() <= 420);
        // One pixel of slack is for whole-number rounding: a label 419 wide on a page 836 wide
        // leaves 417 to share, which cannot be split evenly.
        QVERIFY(qAbs(label->mapTo(&page, label->rect().center()).x() - page.width() / 2) <= 1);
    }

    void everyVisitMakesANewPage()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        OnboardingContentView view(model, {}, nullptr, {});
        // A QPointer becomes null when its widget is deleted. The checks below thus prove that the
        // old page is gone at once, not hidden or left for a later turn of the event loop.
        QPointer<QWidget> first = view.page();
        model.nextStep();
        QVERIFY(first.isNull());
        QPointer<QWidget> survey = view.page();
        model.setCurrentStepIndex(1); // same step again: the page stays
        QCOMPARE(view.page(), survey.data());
        model.previousStep();
        QCOMPARE(view.page()->objectName(), QStringLiteral("welcomeStep"));
        QVERIFY(survey.isNull());
    }

    void aPageTransitionEndsInThePlainPage()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        // The setting is global. Real fades run from here to the last line, which makes animations
        // instant again for the tests that follow.
        Animations::setInstant(false);
        OnboardingContentView view(model, {}, nullptr, {});
        view.resize(884, 784);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, waitLimitMs));
        model.nextStep();
        QPointer<QWidget> survey = view.page();
        // The graphics effect is the sign of a running fade, and its absence below the sign that
        // the fade is over.
        QVERIFY(survey->graphicsEffect()); // fading in
        // Back before the fade is over: the new page comes in all the same.
        model.previousStep();
        QVERIFY(survey.isNull());
        QWidget* welcome = view.page();
        // The effect has to be taken off at the end, not just left at full strength. The wait also
        // runs the event loop, which the animation needs to advance.
        QTRY_VERIFY_WITH_TIMEOUT(!welcome->graphicsEffect(), waitLimitMs);
        // The layout round the page must finish at its resting margins, 24 at the bottom and 32
        // elsewhere, whatever the transition did to them on the way.
        QCOMPARE(welcome->parentWidget()->layout()->contentsMargins(), QMargins(32, 32, 32, 24));
        Animations::setInstant(true);
    }

    void resetGoesBackToTheWelcomePage()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        model.setCurrentStepIndex(int(OnboardingStep::complete));
        // Built while the model is at the last step, so the first check shows that the container
        // opens on the current step and not always on the welcome page.
        OnboardingContentView view(model, {}, nullptr, {});
        QCOMPARE(view.page()->objectName(), QStringLiteral("completionStep"));
        model.reset();
        QCOMPARE(view.page()->objectName(), QStringLiteral("welcomeStep"));
    }
};

// The .moc include that follows is needed because a Q_OBJECT class defined in a .cpp file has its
// meta-object code compiled in with that file.
CARDORA_TEST(OnboardingPagesTest)
#include "OnboardingPagesTest.moc"
