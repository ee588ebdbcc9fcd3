/*
 * Presses the onboarding footer's Back, Skip and main buttons and checks what follows: the place
 * in the view model, the values in the settings file, the calls to the settings presenter and the
 * host's callbacks. PageFixture wires a page to recorders for these and keeps callbacks and the
 * logged completion in one list, so their order can be compared. Results are read straight after a
 * click, so the tests rely on the footer doing its work within that click.
 */
#include "LogCapture.h"
#include "OnboardingFixture.h"
#include "PlainPages.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "base/Log.h"
#include "controls/Animations.h"
#include "controls/PrimaryButton.h"
#include "onboarding/OnboardingContentView.h"
#include "onboarding/OnboardingFooter.h"
#include "onboarding/SettingsPresenter.h"

#include <QGraphicsOpacityEffect>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

using Step = OnboardingStep;

// Records what the hand-over asks of the app.
struct FakePresenter final : SettingsPresenter {
    // Set to false to play an app that cannot show its settings.
    bool available = true;
    QStringList calls;
    bool canPresentSettings() const override { return available; }
    void presentSettings(const std::optional<QString>& category, bool onboardingMode) override
    {
        // Folds both arguments into one string: "Deck Configuration" with onboardingMode false
        // gives "Deck Configuration normal", and a missing category gives "none".
        calls << category.value_or(QStringLiteral("none")) + (onboardingMode ? " onboarding" : " normal");
    }
};

// An onboarding page as the settings window hosts it; the host's actions
// and the view model's completion line are recorded in one list, in order.
struct PageFixture : OnboardingFixture {
    FakePresenter presenter;
    QStringList order;
    // Declared after the presenter and the list its callbacks write to, so it is destroyed before
    // them. The base's model outlives it as well.
    std::unique_ptr<OnboardingContentView> view;
    int logHandle = -1;

    PageFixture()
    {
        Animations::setInstant(true);
        // The view takes a reference to the model, so the model has to be made first.
        make();
        // The observer holds a pointer to this fixture, so it must be removed before the fixture
        // goes; the destructor does that with the handle.
        logHandle = addLogObserver([this](const QString& line) {
            // An exact match keeps other log lines out of the list.
            if (line == QLatin1String("Onboarding completed successfully"))
                order << QStringLiteral("completed");
        });
        OnboardingContentView::Host host;
        host.onClose = [this] {
            // Looks into the file at the moment of closing. "close saved" therefore proves that
            // the current step was written before the host was told to close.
            order << QStringLiteral("close") + (storedContains(onboardingkeys::currentStep) ? " saved" : "");
        };
        host.onComplete = [this] { order << QStringLiteral("complete"); };
        view = std::make_unique<OnboardingContentView>(*model, plainPages(), &presenter, host);
    }
    ~PageFixture() { removeLogObserver(logHandle); }

    OnboardingFooter& footer() { return *view->footer(); }
    // Clicks the footer's button; false when it is hidden or disabled.
    bool press(const QString& control)
    {
        // Words other than "back" and "skip" mean the main button, so "main" and "continue" press
        // the same one.
        const QString name = control == QLatin1String("back")   ? QStringLiteral("onboardingBack")
                             : control == QLatin1String("skip") ? QStringLiteral("onboardingSkip")
                                                                : QStringLiteral("onboardingMain");
        auto* button = view->findChild<QAbstractButton*>(name);
        // isVisibleTo() asks whether the button would show if the view did, so tests that never
        // show the view can still press it. click() ignores visibility, hence the explicit check.
        if (!button || !button->isVisibleTo(view.get()) || !button->isEnabled())
            return false;
        button->click();
        return true;
    }
};

} // namespace

// Rows and tests get a fixture of their own with a store in a temporary directory, so a recorded
// completion cannot leak into the next one.
class OnboardingFooterTest : public QObject {
    Q_OBJECT
private slots:
    // What the footer shows on each step.
    void controlsOfEachStep_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("part");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("skip");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("trailingSymbol");
        QTest::addColumn<bool>("enabled");
        const QString chevron = QStringLiteral("chevron.right");
        QTest::newRow("welcome") << int(Step::welcome) << 0 << false << true << "Continue" << chevron << true;
        // Disabled because the fresh model holds no answer to the survey yet.
        QTest::newRow("useCase unanswered") << int(Step::useCase) << 0 << true << true << "Continue" << chevron << false;
        QTest::newRow("accessibility") << int(Step::accessibility) << 0 << true << true << "Continue" << chevron << true;
        QTest::newRow("ankiConnect") << int(Step::ankiConnect) << 0 << true << true << "Continue" << chevron << true;
        QTest::newRow("account") << int(Step::account) << 0 << true << true << "Continue" << chevron << true;
        // Disabled because the text capture is not done. The walkthrough is also the one place
        // before the end without Skip.
        QTest::newRow("walkthrough part 0") << int(Step::guidedWalkthrough) << 0 << true << false
                                            << "Next: Deck Configuration" << chevron << false;
        QTest::newRow("walkthrough part 1") << int(Step::guidedWalkthrough) << 1 << true << false << "Continue"
                                            << chevron << false;
        // The last step has no page after it, hence no chevron, and it needs no capture to be
        // enabled.
        QTest::newRow("complete") << int(Step::complete) << 0 << true << false << "Get Started" << QString() << true;
    }
    void controlsOfEachStep()
    {
        QFETCH(int, step);
        QFETCH(int, part);
        QFETCH(bool, back);
        QFETCH(bool, skip);
        QFETCH(QString, title);
        QFETCH(QString, trailingSymbol);
        QFETCH(bool, enabled);
        PageFixture f;
        // isVisible() is false for children of a hidden window, so the view has to be shown before
        // the controls are checked.
        f.view->show();
        f.model->setCurrentStepIndex(step);
        f.model->setCurrentWalkthroughPart(part);
        OnboardingFooter& footer = f.footer();
        QCOMPARE(footer.backButton()->isVisible(), back);
        // A spacer stands in while Back is hidden, so one of the two is visible on each row.
        QCOMPARE(footer.findChild<QWidget*>(QStringLiteral("onboardingBackSpace"))->isVisible(), !back);
        QCOMPARE(footer.skipButton()->isVisible(), skip);
        QCOMPARE(footer.skipButton()->text(), QStringLiteral("Skip for Now"));
        QCOMPARE(footer.mainButton()->text(), title);
        // The cast relies on the footer building its main button as a PrimaryButton; the symbols
        // are not part of QAbstractButton.
        auto* main = static_cast<PrimaryButton*>(footer.mainButton());
        QCOMPARE(main->trailingSymbol(), trailingSymbol);
        QCOMPARE(main->isEnabled(), enabled);
        auto* opacity = static_cast<QGraphicsOpacityEffect*>(main->graphicsEffect());
        // The disabled look comes from an opacity effect: full when enabled, 0.4 when not.
        QCOMPARE(opacity->opacity(), enabled ? 1.0 : 0.4);
        auto* backButton = static_cast<PrimaryButton*>(footer.backButton());
        QCOMPARE(backButton->text(), QStringLiteral("Back"));
        QCOMPARE(backButton->leadingSymbol(), QStringLiteral("chevron.left"));
        QVERIFY(backButton->isSecondary());
    }

    void pickingAnAnswerEnablesTheButtonWithoutMovingOn()
    {
        PageFixture f;
        f.view->show();
        f.model->setCurrentStepIndex(int(Step::useCase));
        f.model->setUseCaseQuestionIndex(1);
        f.model->setSelectedUseCase(UseCase::other);
        // The use case alone does not enable the button at question index 1. The study time below
        // does, although the experience duration is still unset.
        QVERIFY(!f.footer().mainButton()->isEnabled());
        f.model->setDailyStudyTime(StudyTimeOption::thirtyToSixty);
        QVERIFY(f.footer().mainButton()->isEnabled());
        // Answering leaves both question and step alone; moving on takes a press.
        QCOMPARE(f.model->useCaseQuestionIndex(), 1);
        QCOMPARE(f.model->currentStep(), Step::useCase);
    }

    // One press of Back, Skip or the main button from a given place.
    void navigation_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("question");
        QTest::addColumn<int>("part");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("expectedStep");
        QTest::addColumn<int>("expectedQuestion");
        QTest::addColumn<int>("expectedPart");
        QTest::addColumn<bool>("backward");
        // Turns the enums and the control name into the column types. The order of the streamed
        // values must match the addColumn() calls above.
        const auto row = [](const char* name, Step step, int question, int part, const char* control, Step to,
                            int toQuestion, int toPart, bool backward) {
            QTest::newRow(name) << int(step) << question << part << QString::fromLatin1(control) << int(to)
                                << toQuestion << toPart << backward;
        };
        row("welcome main", Step::welcome, 0, 0, "main", Step::useCase, 0, 0, false);
        // Back is hidden on the first page, so the press is refused and nothing moves.
        row("welcome back", Step::welcome, 0, 0, "back", Step::welcome, 0, 0, false);
        row("survey q0 main", Step::useCase, 0, 0, "main", Step::useCase, 1, 0, false);
        row("survey q1 main", Step::useCase, 1, 0, "main", Step::useCase, 2, 0, false);
        // Leaving the survey keeps the question index at 2, which is what lets Back from the
        // accessibility step reopen the last question.
        row("survey q2 main", Step::useCase, 2, 0, "main", Step::accessibility, 2, 0, false);
        // Moving back between questions stays within one step, so the backward flag stays false.
        // It is true where Back changes the step, as from question 0 to the welcome page.
        row("survey q2 back", Step::useCase, 2, 0, "back", Step::useCase, 1, 0, false);
        row("survey q1 back", Step::useCase, 1, 0, "back", Step::useCase, 0, 0, false);
        row("survey q0 back", Step::useCase, 0, 0, "back", Step::welcome, 0, 0, true);
        row("accessibility main", Step::accessibility, 2, 0, "main", Step::ankiConnect, 2, 0, false);
        row("accessibility back shows q2", Step::accessibility, 2, 0, "back", Step::useCase, 2, 0, true);
        row("anki main", Step::ankiConnect, 0, 0, "main", Step::account, 0, 0, false);
        row("anki back", Step::ankiConnect, 0, 0, "back", Step::accessibility, 0, 0, true);
        row("account main", Step::account, 0, 0, "main", Step::guidedWalkthrough, 0, 0, false);
        row("account back", Step::account, 0, 0, "back", Step::ankiConnect, 0, 0, true);
        row("walkthrough part 0 back", Step::guidedWalkthrough, 0, 0, "back", Step::account, 0, 0, true);
        // Going from part 1 to part 0 is likewise a move within the step and does not count as
        // backward.
        row("walkthrough part 1 back", Step::guidedWalkthrough, 0, 1, "back", Step::guidedWalkthrough, 0, 0, false);
        row("walkthrough part 0 main", Step::guidedWalkthrough, 0, 0, "main", Step::guidedWalkthrough, 0, 1, false);
        row("complete back", Step::complete, 0, 0, "back", Step::guidedWalkthrough, 0, 0, true);
    }
    void navigation()
    {
        QFETCH(int, step);
        QFETCH(int, question);
        QFETCH(int, part);
        QFETCH(QString, control);
        QFETCH(int, expectedStep);
        QFETCH(int, expectedQuestion);
        QFETCH(int, expectedPart);
        QFETCH(bool, backward);
        PageFixture f;
        f.model->setCurrentStepIndex(step);
        f.model->setUseCaseQuestionIndex(question);
        f.model->setCurrentWalkthroughPart(part);
        // All three answers and the capture are filled in, so a disabled main button cannot stop a
        // row and the press alone decides the result.
        f.model->setSelectedUseCase(UseCase::languageLearning);
        f.model->setDailyStudyTime(StudyTimeOption::under15);
        f.model->setExperienceDuration(ExperienceDuration::brandNew);
        f.model->setHasCompletedTextCapture(true);
        // The first page offers no Back to press.
        const bool offered = !(step == int(Step::welcome) && control == QLatin1String("back"));
        // press() reports whether the button could be used, so the row with the hidden Back
        // expects false here and an unchanged place below.
        QCOMPARE(f.press(control), offered);
        QCOMPARE(f.model->currentStepIndex(), expectedStep);
        QCOMPARE(f.model->useCaseQuestionIndex(), expectedQuestion);
        QCOMPARE(f.model->currentWalkthroughPart(), expectedPart);
        QCOMPARE(f.model->isNavigatingBackward(), backward);
        // The page on display has to follow the model, not just the model's index.
        QCOMPARE(int(f.view->pageStep()), expectedStep);
        // The page stays: no host action (the hand-over records completion only).
        f.order.removeAll(QStringLiteral("completed"));
        QVERIFY(f.order.isEmpty());
        if (expectedStep != step) // every step change is saved
            QCOMPARE(f.stored(onboardingkeys::currentStep).toInt(), expectedStep);
    }

    void walkingForwardRecordsTheOnboardingAtTheHandOver()
    {
        PageFixture f;
        f.accessibility.trusted = true;
        LogCapture log;
        f.model->setCurrentStepIndex(int(Step::guidedWalkthrough));
        f.model->setHasCompletedTextCapture(true);
        // This is the main button of part 0, which records the onboarding, asks for the settings
        // and starts the deck tour in one press.
        QVERIFY(f.press(QStringLiteral("continue")));
        // Recorded as done, so the next launch does not open it again ...
        QCOMPARE(f.stored(onboardingkeys::hasCompletedOnboarding).toString(), QStringLiteral("true"));
        QCOMPARE(f.stored(onboardingkeys::onboardingSkipped).toString(), QStringLiteral("false"));
        // The path comes from the fixture's default bundle.
        QCOMPARE(f.stored(onboardingkeys::completedBundlePath).toString(), QStringLiteral("/opt/cardora/cardora"));
        // The test jumped straight to the walkthrough, yet seven steps are recorded as completed.
        QCOMPARE(f.stored(onboardingkeys::completedSteps).toStringList().size(), 7);
        // ... while the page stays where it is and the host hears nothing.
        QCOMPARE(f.model->currentStep(), Step::guidedWalkthrough);
        QCOMPARE(f.model->currentWalkthroughPart(), 1);
        // The completion is logged without "complete" or "close", so the host keeps the page open
        // for the second part.
        QCOMPARE(f.order, QStringList{"completed"});
        // The settings are asked for on the deck page with onboarding mode off.
        QCOMPARE(f.presenter.calls, QStringList{"Deck Configuration normal"});
        QVERIFY(log.contains(QStringLiteral("⚙️ Configure AI clicked")));
        QVERIFY(f.state.isInGuidedDeckConfig());
        QCOMPARE(f.state.currentDeckConfigStep(), std::optional(DeckConfigStep::selectDeck));
    }

    void theHandOverWithoutTheAppStillStartsTheTour()
    {
        PageFixture f;
        // With the presenter unavailable the footer must skip both the call and its log line, but
        // still record the onboarding, go to part 1 and start the tour.
        f.presenter.available = false;
        LogCapture log;
        f.model->setCurrentStepIndex(int(Step::guidedWalkthrough));
        f.model->setHasCompletedTextCapture(true);
        QVERIFY(f.press(QStringLiteral("continue")));
        QVERIFY(f.presenter.calls.isEmpty());
        QVERIFY(!log.contains(QStringLiteral("Configure AI clicked")));
        QCOMPARE(f.model->currentWalkthroughPart(), 1);
        QCOMPARE(f.state.currentDeckConfigStep(), std::optional(DeckConfigStep::selectDeck));
        QVERIFY(f.stored(onboardingkeys::hasCompletedOnboarding).toBool());
    }

    void completionRunsInOrder_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("part");
        // Completion can be reached from two places: the last step, and the second walkthrough
        // part while its Continue button is enabled.
        QTest::newRow("Get Started") << int(Step::complete) << 0;
        QTest::newRow("walkthrough part 1") << int(Step::guidedWalkthrough) << 1;
    }
    void completionRunsInOrder()
    {
        QFETCH(int, step);
        QFETCH(int, part);
        PageFixture f;
        f.model->setCurrentStepIndex(step);
        f.model->setCurrentWalkthroughPart(part);
        // Needed for the walkthrough row, whose button stays disabled without a capture. The last
        // step is enabled either way.
        f.model->setHasCompletedTextCapture(true);
        QVERIFY(f.press(QStringLiteral("continue")));
        // The order matters to the host: the completion is recorded first, then the host's
        // completion action runs, and the close comes last with the step already in the file.
        QCOMPARE(f.order, (QStringList{"completed", "complete", "close saved"}));
        QVERIFY(f.stored(onboardingkeys::hasCompletedOnboarding).toBool());
        // The settings are opened by the hand-over from part 0, not by finishing.
        QVERIFY(f.presenter.calls.isEmpty());
    }

    void completionWithoutACompletionActionStillCloses()
    {
        OnboardingFixture f;
        // This test uses the plain fixture, which does not switch the animations to instant as
        // PageFixture does.
        Animations::setInstant(true);
        OnboardingViewModel& model = f.make();
        QStringList closed;
        // A bare footer without a page, presenter or completion action. The empty callback must be
        // passed over without stopping the close that follows it.
        OnboardingFooter footer(model, nullptr, [&closed] { closed << "close"; }, {});
        model.setCurrentStepIndex(int(Step::complete));
        QVERIFY(footer.mainButton()->isEnabled());
        footer.mainButton()->click();
        QCOMPARE(closed, QStringList{"close"});
        QVERIFY(f.stored(onboardingkeys::hasCompletedOnboarding).toBool());
    }

    void skipRecordsAndClosesWithoutCompleting()
    {
        PageFixture f;
        f.model->setCurrentStepIndex(int(Step::ankiConnect));
        // Started after the fixture and the step change, so the exact comparison at the end sees
        // just the lines of the skip.
        LogCapture log;
        QVERIFY(f.press(QStringLiteral("skip")));
        // Neither "completed" nor "complete" may appear: a skip closes the page but does not run
        // the completion.
        QCOMPARE(f.order, QStringList{"close saved"});
        QCOMPARE(f.stored(onboardingkeys::hasCompletedOnboarding).toString(), QStringLiteral("true"));
        // A skip sets the completed flag too, so this second flag is what tells it from a real
        // finish.
        QCOMPARE(f.stored(onboardingkeys::onboardingSkipped).toString(), QStringLiteral("true"));
        // The bundle path is written on a real completion, as the hand-over test shows, and must
        // stay absent after a skip.
        QVERIFY(!f.storedContains(onboardingkeys::completedBundlePath));
        // The saved step stays where the user left off.
        QCOMPARE(f.stored(onboardingkeys::currentStep).toInt(), int(Step::ankiConnect));
        QCOMPARE(log.lines(), QStringList{"Onboarding skipped by user"});
    }

    void buttonsClickThrough()
    {
        PageFixture f;
        f.view->resize(900, 700);
        f.view->show();
        // Real mouse events need a laid-out window on screen, unlike the click() calls of the
        // other tests.
        QVERIFY(QTest::qWaitForWindowExposed(f.view.get(), waitLimitMs));
        // The welcome page's main button is enabled without an answer, so the click goes through
        // on a fresh model.
        QTest::mouseClick(f.footer().mainButton(), Qt::LeftButton);
        QCOMPARE(f.model->currentStep(), Step::useCase);
        QTest::mouseClick(f.footer().backButton(), Qt::LeftButton);
        QCOMPARE(f.model->currentStep(), Step::welcome);
        QTest::mouseClick(f.footer().skipButton(), Qt::LeftButton);
        // Skip is pressed back on the welcome page. The earlier clicks have left no host action
        // behind, so the close is the sole entry.
        QCOMPARE(f.order, QStringList{"close saved"});
    }
};

CARDORA_TEST(OnboardingFooterTest)
#include "OnboardingFooterTest.moc"
