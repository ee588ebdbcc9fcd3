/*
 * Checks OnboardingViewModel: the moves between steps and survey questions, the rule for when the
 * user may go on, and what is written to the store and read back from it. A typical test puts
 * values into f.defaults, makes a model with f.make(), drives it and compares both the model and
 * the stored keys. Calling f.make() again over the same store plays the part of a later start. The
 * walkthrough flags come from f.state through the event loop and the Anki check is asynchronous,
 * so those tests wait where others read at once.
 */
#include "AsyncWait.h"
#include "LogCapture.h"
#include "OnboardingFixture.h"
#include "StubAnkiConnect.h"
#include "TestRegistry.h"
#include "UnreadableFile.h"
#include "WaitLimit.h"

#include "anki/AnkiConnectService.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace cardora;
using namespace cardora::test;

namespace {

using Step = OnboardingStep;

// Completed steps are kept as a set, so the comparison must not depend on order. The begin and end
// iterators come from two calls, which needs allOnboardingSteps() to return a reference to one
// list.
QSet<Step> everyStep()
{
    return QSet<Step>(allOnboardingSteps().begin(), allOnboardingSteps().end());
}

// The completed steps are saved from a set, whose order is not fixed, so the stored list is
// compared as a set too. An invalid variant gives an empty set.
QSet<QString> asSet(const QVariant& stored)
{
    const QStringList list = stored.toStringList();
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

class OnboardingViewModelTest : public QObject {
    Q_OBJECT
private slots:
    // These strings are the storage format. If one changes, an answer saved under the old spelling
    // is no longer recognised and is dropped at the next start, as
    // storedValuesOfTheWrongKindAreIgnored() shows for unknown values.
    void rawValuesAreTheStoredOnes_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const QString& raw, const QString& expected) {
            QTest::newRow(name) << raw << expected;
        };
        row("welcome", rawValue(Step::welcome), QStringLiteral("Welcome"));
        row("useCase", rawValue(Step::useCase), QStringLiteral("Use Case"));
        row("accessibility", rawValue(Step::accessibility), QStringLiteral("Accessibility"));
        row("ankiConnect", rawValue(Step::ankiConnect), QStringLiteral("Anki Connection"));
        row("account", rawValue(Step::account), QStringLiteral("Account"));
        row("guidedWalkthrough", rawValue(Step::guidedWalkthrough), QStringLiteral("Guided Walkthrough"));
        row("complete", rawValue(Step::complete), QStringLiteral("Complete"));
        row("languageLearning", rawValue(UseCase::languageLearning), QStringLiteral("Language Learning"));
        row("medicalSchool", rawValue(UseCase::medicalSchool), QStringLiteral("Medical School"));
        row("generalStudy", rawValue(UseCase::generalStudy), QStringLiteral("General Study"));
        row("programming", rawValue(UseCase::programming), QStringLiteral("Programming & Tech"));
        row("other", rawValue(UseCase::other), QStringLiteral("Other"));
        // ASCII hyphens in the study times ...
        row("under15", rawValue(StudyTimeOption::under15), QStringLiteral("<15 minutes"));
        // The escape \x2d is the plain hyphen. The literal is split because a hex escape swallows
        // every hex digit after it, so the 30 would otherwise become part of the escape.
        row("fifteenToThirty", rawValue(StudyTimeOption::fifteenToThirty), QString::fromUtf8("15\x2d" "30 minutes"));
        row("thirtyToSixty", rawValue(StudyTimeOption::thirtyToSixty), QString::fromUtf8("30\x2d" "60 minutes"));
        row("overSixty", rawValue(StudyTimeOption::overSixty), QStringLiteral("1 hour+"));
        // ... an en dash in the experience.
        row("brandNew", rawValue(ExperienceDuration::brandNew), QStringLiteral("Brand New"));
        row("underSixMonths", rawValue(ExperienceDuration::underSixMonths), QStringLiteral("<6 Months"));
        // The three bytes are the UTF-8 form of U+2013, which fromUtf8() turns into one character.
        // The split keeps the 2 of "2 Years" out of the last escape.
        row("oneToTwoYears", rawValue(ExperienceDuration::oneToTwoYears), QString::fromUtf8("1\xe2\x80\x93" "2 Years"));
        row("overThreeYears", rawValue(ExperienceDuration::overThreeYears), QStringLiteral("3+ Years"));
    }
    void rawValuesAreTheStoredOnes()
    {
        QFETCH(QString, raw);
        QFETCH(QString, expected);
        QCOMPARE(raw, expected);
    }

    void aFreshStoreStartsAtTheDefaults()
    {
        OnboardingFixture f;
        // The model asks for this trust while it is being made, so it is set first. With true here
        // the accessibility flag would not start at false.
        f.accessibility.trusted = false;
        OnboardingViewModel& model = f.make();
        QCOMPARE(model.currentStepIndex(), 0);
        QCOMPARE(model.currentStep(), Step::welcome);
        QVERIFY(model.completedSteps().isEmpty());
        QVERIFY(!model.selectedUseCase() && !model.dailyStudyTime() && !model.experienceDuration());
        QVERIFY(!model.accessibilityGranted());
        QVERIFY(!model.ankiConnected());
        QVERIFY(!model.accountCreated());
        QCOMPARE(model.useCaseQuestionIndex(), 0);
        QCOMPARE(model.currentWalkthroughPart(), 0);
        QVERIFY(!model.hasCompletedTextCapture());
        // Making the view model writes nothing.
        QVERIFY(f.storedKeys().isEmpty());
    }

    void trustIsAskedWhenMade()
    {
        OnboardingFixture f;
        f.accessibility.trusted = true;
        QVERIFY(f.make().accessibilityGranted());
    }

    // The main button of the footer: which steps and survey questions hold the user.
    void canProceed_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("question");
        QTest::addColumn<int>("answered"); // survey answers given, in question order
        QTest::addColumn<bool>("textCaptured");
        QTest::addColumn<bool>("expected");
        // Steps without a condition of their own let the user on with nothing answered. A step
        // added to the enum's list gets a row here that expects the same.
        for (Step step : allOnboardingSteps()) {
            if (step == Step::useCase || step == Step::guidedWalkthrough)
                continue;
            QTest::addRow("%s", qPrintable(rawValue(step))) << int(step) << 0 << 0 << false << true;
        }
        QTest::newRow("q0 unanswered") << int(Step::useCase) << 0 << 0 << false << false;
        QTest::newRow("q0 answered") << int(Step::useCase) << 0 << 1 << false << true;
        // The answers count up from question 0, so 1 means a use case and nothing more. Question 1
        // asks for the study time, which is still missing, and an earlier answer does not stand in
        // for it.
        QTest::newRow("q1 with only q0 answered") << int(Step::useCase) << 1 << 1 << false << false;
        QTest::newRow("q1 answered") << int(Step::useCase) << 1 << 2 << false << true;
        QTest::newRow("q2 with q0 and q1 answered") << int(Step::useCase) << 2 << 2 << false << false;
        QTest::newRow("q2 answered") << int(Step::useCase) << 2 << 3 << false << true;
        // With index 5 and two answers the experience is the one missing, so the result is the
        // same as for question 2.
        QTest::newRow("question above 2 counts as q2") << int(Step::useCase) << 5 << 2 << false << false;
        // This row and the next cross over: three survey answers without a captured text hold the
        // user, and a captured text without any answer lets the user on. The survey thus plays no
        // part on this step.
        QTest::newRow("walkthrough before the hot key") << int(Step::guidedWalkthrough) << 0 << 3 << false << false;
        QTest::newRow("walkthrough after the hot key") << int(Step::guidedWalkthrough) << 0 << 0 << true << true;
    }
    void canProceed()
    {
        QFETCH(int, step);
        QFETCH(int, question);
        QFETCH(int, answered);
        QFETCH(bool, textCaptured);
        QFETCH(bool, expected);
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        model.setCurrentStepIndex(step);
        model.setUseCaseQuestionIndex(question);
        // The three conditions build on each other, so a count of 2 sets the use case and the
        // study time but leaves the experience empty.
        if (answered > 0)
            model.setSelectedUseCase(UseCase::medicalSchool);
        if (answered > 1)
            model.setDailyStudyTime(StudyTimeOption::under15);
        if (answered > 2)
            model.setExperienceDuration(ExperienceDuration::brandNew);
        model.setHasCompletedTextCapture(textCaptured);
        QCOMPARE(model.canProceed(), expected);
    }

    void theSurveyMovesBetweenItsQuestions()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        // The two methods report opposite things. previousSurveyQuestion() returns true when it
        // moved and false when there is no earlier question; nextSurveyQuestion() returns false
        // when it moved and true when the survey is finished. A caller that leaves the step acts
        // on false from the first and on true from the second.
        QVERIFY(!model.previousSurveyQuestion()); // Back on question 0 leaves the step
        QCOMPARE(model.useCaseQuestionIndex(), 0);
        QVERIFY(!model.nextSurveyQuestion());
        QCOMPARE(model.useCaseQuestionIndex(), 1);
        QVERIFY(!model.nextSurveyQuestion());
        QCOMPARE(model.useCaseQuestionIndex(), 2);
        QVERIFY(model.nextSurveyQuestion()); // finished: nothing moves
        QCOMPARE(model.useCaseQuestionIndex(), 2);
        QVERIFY(model.previousSurveyQuestion());
        QCOMPARE(model.useCaseQuestionIndex(), 1);
    }

    void stepsMoveOneAtATimeAndAreSaved()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        // One call marks the step being left as completed, moves the index and saves. The store is
        // read below without any call to saveProgress().
        model.nextStep();
        QCOMPARE(model.currentStep(), Step::useCase);
        QVERIFY(!model.isNavigatingBackward());
        QCOMPARE(model.completedSteps(), QSet<Step>{Step::welcome});
        QCOMPARE(f.stored(onboardingkeys::currentStep).toInt(), 1);
        QCOMPARE(asSet(f.stored(onboardingkeys::completedSteps)), QSet<QString>{QStringLiteral("Welcome")});

        // Two more steps lead from 1 to 3, and the step back from there to 2.
        model.nextStep();
        model.nextStep();
        QCOMPARE(model.currentStep(), Step::ankiConnect);
        model.previousStep();
        QCOMPARE(model.currentStep(), Step::accessibility);
        QVERIFY(model.isNavigatingBackward());
        // Going back never takes a step out of the completed ones.
        QCOMPARE(model.completedSteps(), (QSet<Step>{Step::welcome, Step::useCase, Step::accessibility}));
        // Going back saves as well: the store has 2, not the 3 that the last forward step wrote.
        QCOMPARE(f.stored(onboardingkeys::currentStep).toInt(), 2);
        model.nextStep();
        QVERIFY(!model.isNavigatingBackward());
    }

    // A store that could not read its file at start keeps nothing this run:
    // the first step the user takes says so, no later one does, and a store
    // that read its file says nothing.
    void progressNotSavedIsToldOnce_data()
    {
        QTest::addColumn<bool>("readable");
        QTest::newRow("read at start") << true;
        QTest::newRow("could not be read at start") << false;
    }
    void progressNotSavedIsToldOnce()
    {
        QFETCH(bool, readable);
        OnboardingFixture f;
        // Gives the readable run a place to start from. The model made below then begins at index
        // 1, while an unreadable store leaves it at 0.
        f.defaults->set(onboardingkeys::currentStep, 1);
        if (!readable) {
            // The open store is dropped before the file beneath it is replaced, and a new one is
            // opened afterwards, so that it is the reading at start which fails.
            f.defaults.reset();
            QVERIFY(test::makeUnreadable(f.path));
        }
        f.defaults = std::make_unique<UserDefaults>(f.path);
        OnboardingViewModel& model = f.make();
        // Making the model stays silent even when the file could not be read. The notice waits for
        // the first move.
        QVERIFY(model.notice().isEmpty());
        QSignalSpy told(&model, &OnboardingViewModel::noticeChanged);
        model.nextStep();
        QCOMPARE(model.notice(), readable ? QString() : OnboardingViewModel::notKeptNotice);
        QCOMPARE(told.size(), readable ? 0 : 1);
        // Clears the notice as a dismissal would. If a later save raised it again, the check after
        // these moves would see it.
        model.setNotice(QString());
        // In the readable run the index goes from 2 to 3 and back to 2, and completing does not
        // move it, hence the 2 expected in the store.
        model.nextStep();
        model.previousStep();
        model.completeOnboarding();
        // In the other run the path is a symbolic link. Finding its target unchanged below shows
        // that no save put an ordinary file in its place.
        QVERIFY(model.notice().isEmpty());
        // A file that could not be read is left as it is.
        if (readable)
            QCOMPARE(f.stored(onboardingkeys::currentStep).toInt(), 2);
        else
            QCOMPARE(QFileInfo(f.path).symLinkTarget(), QStringLiteral("/proc/self/mem"));
    }

    void backOnTheWelcomeStepDoesNothing()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        QSignalSpy moved(&model, &OnboardingViewModel::currentStepIndexChanged);
        // At index 0 the call has to return before it does anything: the direction flag, the
        // change signal and the store are each checked for a trace of it.
        model.previousStep();
        QCOMPARE(model.currentStepIndex(), 0);
        QVERIFY(!model.isNavigatingBackward());
        QCOMPARE(moved.count(), 0);
        QVERIFY(f.storedKeys().isEmpty());
    }

    void nextOnTheLastStepCompletes()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        // The seven steps count from 0, so 6 is the last, where there is no further step and
        // nextStep() has to complete the onboarding instead of raising the index to 7.
        model.setCurrentStepIndex(6);
        LogCapture log;
        model.nextStep();
        QCOMPARE(model.currentStepIndex(), 6);
        QVERIFY(f.stored(onboardingkeys::hasCompletedOnboarding).toBool());
        QVERIFY(log.contains(QStringLiteral("Onboarding completed successfully")));
    }

    void savedAnswersAreTheRawValues_data()
    {
        QTest::addColumn<int>("useCase");
        QTest::addColumn<int>("studyTime");
        QTest::addColumn<int>("experience");
        QTest::addColumn<QString>("storedUseCase");
        QTest::addColumn<QString>("storedStudyTime");
        QTest::addColumn<QString>("storedExperience");
        // The numbers are positions in allCases<>(). There are five use cases but four study times
        // and four experiences, so the last cards are 4, 3 and 3, and the use case at 3 gets a row
        // of its own.
        QTest::newRow("first cards") << 0 << 0 << 0 << "Language Learning" << "<15 minutes" << "Brand New";
        QTest::newRow("second cards") << 1 << 1 << 1 << "Medical School" << "15-30 minutes" << "<6 Months";
        QTest::newRow("third cards") << 2 << 2 << 2 << "General Study" << "30-60 minutes"
                                     << QString::fromUtf8("1\xe2\x80\x93" "2 Years");
        QTest::newRow("last cards") << 4 << 3 << 3 << "Other" << "1 hour+" << "3+ Years";
        QTest::newRow("ampersand") << 3 << 0 << 0 << "Programming & Tech" << "<15 minutes" << "Brand New";
    }
    void savedAnswersAreTheRawValues()
    {
        QFETCH(int, useCase);
        QFETCH(int, studyTime);
        QFETCH(int, experience);
        QFETCH(QString, storedUseCase);
        QFETCH(QString, storedStudyTime);
        QFETCH(QString, storedExperience);
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        model.setSelectedUseCase(allCases<UseCase>().at(useCase));
        model.setDailyStudyTime(allCases<StudyTimeOption>().at(studyTime));
        model.setExperienceDuration(allCases<ExperienceDuration>().at(experience));
        // The setters just change the model here; it is this call that the stored values below
        // depend on.
        model.saveProgress();
        QCOMPARE(f.stored(onboardingkeys::selectedUseCase).toString(), storedUseCase);
        QCOMPARE(f.stored(onboardingkeys::dailyStudyTime).toString(), storedStudyTime);
        QCOMPARE(f.stored(onboardingkeys::experienceDuration).toString(), storedExperience);

        // And a new view model over the same store reads them back.
        OnboardingViewModel& again = f.make();
        // Reading back turns the stored text into an enum value again, so each raw value has to
        // work in both directions.
        QCOMPARE(again.selectedUseCase(), std::optional(allCases<UseCase>().at(useCase)));
        QCOMPARE(again.dailyStudyTime(), std::optional(allCases<StudyTimeOption>().at(studyTime)));
        QCOMPARE(again.experienceDuration(), std::optional(allCases<ExperienceDuration>().at(experience)));
    }

    void saveProgressWritesEveryRunKey()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        model.setCurrentStepIndex(3);
        model.setCompletedSteps({Step::welcome, Step::useCase, Step::accessibility});
        model.setHasCompletedTextCapture(true);
        model.setHasCompletedSave(true);
        model.saveProgress();
        // No answer was given, so the three survey keys are absent, while the four walkthrough
        // keys are written even when false. The names are listed alphabetically, not in the order
        // of writing.
        QCOMPARE(f.storedKeys(), (QStringList{"onboardingCompletedSteps", "onboardingCurrentStep",
                                              "walkthrough_deckConfig", "walkthrough_generation",
                                              "walkthrough_save", "walkthrough_textCapture"}));
        QCOMPARE(asSet(f.stored(onboardingkeys::completedSteps)),
                 (QSet<QString>{"Welcome", "Use Case", "Accessibility"}));
        QCOMPARE(f.stored(onboardingkeys::currentStep).toInt(), 3);
        // Compared as text: QVariant turns a bool into "true" or "false", so this holds whether
        // the store hands back a bool or a string.
        QCOMPARE(f.stored(onboardingkeys::walkthroughTextCapture).toString(), QStringLiteral("true"));
        QCOMPARE(f.stored(onboardingkeys::walkthroughGeneration).toString(), QStringLiteral("false"));
        QCOMPARE(f.stored(onboardingkeys::walkthroughSave).toString(), QStringLiteral("true"));
        QCOMPARE(f.stored(onboardingkeys::walkthroughDeckConfig).toString(), QStringLiteral("false"));
    }

    void saveProgressWithoutAnswersRemovesTheSurveyKeys()
    {
        OnboardingFixture f;
        f.defaults->set(onboardingkeys::selectedUseCase, QStringLiteral("Other"));
        f.defaults->set(onboardingkeys::dailyStudyTime, QStringLiteral("1 hour+"));
        f.defaults->set(onboardingkeys::experienceDuration, QStringLiteral("3+ Years"));
        OnboardingViewModel& model = f.make();
        // Shows that the stored answer was really loaded. Without that, clearing it would prove
        // little about the removal that follows.
        QCOMPARE(model.selectedUseCase(), std::optional(UseCase::other));
        // An empty answer has to remove its key on saving. A key left with the old text would
        // bring the answer back at the next start.
        model.setSelectedUseCase(std::nullopt);
        model.setDailyStudyTime(std::nullopt);
        model.setExperienceDuration(std::nullopt);
        model.saveProgress();
        QVERIFY(!f.storedContains(onboardingkeys::selectedUseCase));
        QVERIFY(!f.storedContains(onboardingkeys::dailyStudyTime));
        QVERIFY(!f.storedContains(onboardingkeys::experienceDuration));
    }

    void completionStoresItsKeys()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        // Starts one step before the last, to show that completing neither needs the last step nor
        // goes to it.
        model.setCurrentStepIndex(5);
        LogCapture log;
        model.completeOnboarding();
        QCOMPARE(model.currentStepIndex(), 5); // the page does not move
        // All seven steps count as completed, although none was marked beforehand.
        QCOMPARE(model.completedSteps(), everyStep());
        QCOMPARE(f.stored(onboardingkeys::hasCompletedOnboarding).toString(), QStringLiteral("true"));
        // Completing writes the skipped flag as false and does not leave it out, so an earlier
        // skip in the same store would be overwritten.
        QCOMPARE(f.stored(onboardingkeys::onboardingSkipped).toString(), QStringLiteral("false"));
        QCOMPARE(f.stored(onboardingkeys::completedVersion).toString(), QStringLiteral("1.4.2"));
        QCOMPARE(f.stored(onboardingkeys::completedBuild).toString(), QStringLiteral("142"));
        QCOMPARE(f.stored(onboardingkeys::completedBundlePath).toString(), QStringLiteral("/opt/cardora/cardora"));
        QCOMPARE(asSet(f.stored(onboardingkeys::completedSteps)),
                 (QSet<QString>{"Welcome", "Use Case", "Accessibility", "Anki Connection", "Account",
                                "Guided Walkthrough", "Complete"}));
        QCOMPARE(f.stored(onboardingkeys::currentStep).toInt(), 5);
        // The lines are compared whole, leading spaces included. The build number is stored but
        // not logged.
        QCOMPARE(log.lines(), (QStringList{"Onboarding completed successfully", "   - Stored version: 1.4.2",
                                          "   - Stored bundle path: /opt/cardora/cardora"}));
    }

    void completionWithoutAVersionStoresNone()
    {
        OnboardingFixture f;
        // The three values are the version, the build and the bundle path, in that order. The
        // first two are left empty here.
        OnboardingViewModel& model = f.make({std::nullopt, std::nullopt, QStringLiteral("/tmp/cardora")});
        LogCapture log;
        model.completeOnboarding();
        QVERIFY(!f.storedContains(onboardingkeys::completedVersion));
        QVERIFY(!f.storedContains(onboardingkeys::completedBuild));
        QCOMPARE(f.stored(onboardingkeys::completedBundlePath).toString(), QStringLiteral("/tmp/cardora"));
        // The word stands in the log alone; the store has no version key at all, so a reader of
        // the store has to expect it to be missing.
        QVERIFY(log.contains(QStringLiteral("   - Stored version: unknown")));
    }

    void skippingStoresOnlyItsTwoKeys()
    {
        OnboardingFixture f;
        OnboardingViewModel& model = f.make();
        // Changing the index does not save by itself. If it did, onboardingCurrentStep would turn
        // up among the stored keys below.
        model.setCurrentStepIndex(2);
        LogCapture log;
        // A free function that works on the store alone. The living model is not told, so it stays
        // at index 2, and neither steps nor answers are written.
        skipOnboarding(*f.defaults);
        QCOMPARE(f.storedKeys(), (QStringList{"hasCompletedOnboarding", "onboardingSkipped"}));
        QCOMPARE(f.stored(onboardingkeys::hasCompletedOnboarding).toString(), QStringLiteral("true"));
        QCOMPARE(f.stored(onboardingkeys::onboardingSkipped).toString(), QStringLiteral("true"));
        QCOMPARE(log.lines(), QStringList{"Onboarding skipped by user"});
        QCOMPARE(model.currentStepIndex(), 2);
    }

    void resetStartsARunOver()
    {
        OnboardingFixture f;
        // Trust stays on throughout, so the false expected after reset() shows that the flag is
        // cleared and the system is not asked again on the spot.
        f.accessibility.trusted = true;
        OnboardingViewModel& model = f.make();
        // The fields are moved away from their defaults, since one left as it was would pass the
        // checks below even if reset() forgot it.
        model.setCurrentStepIndex(5);
        model.setCompletedSteps({Step::welcome, Step::useCase});
        model.setSelectedUseCase(UseCase::programming);
        model.setDailyStudyTime(StudyTimeOption::overSixty);
        model.setExperienceDuration(ExperienceDuration::overThreeYears);
        model.setHasConfiguredDeck(true);
        model.setAnkiConnected(true);
        model.setAccountCreated(true);
        model.setUseCaseQuestionIndex(2);
        model.setIsInGuidedWalkthrough(true);
        model.setCurrentWalkthroughPart(1);
        model.setHasCompletedTextCapture(true);
        model.setHasCompletedGeneration(true);
        model.setHasCompletedSave(true);
        model.setHasCompletedDeckConfig(true);
        model.setIsNavigatingBackward(true);
        // Puts the keys into the store first, so that their absence after reset() means they were
        // removed.
        model.saveProgress();

        model.reset();
        QCOMPARE(model.currentStepIndex(), 0);
        QVERIFY(model.completedSteps().isEmpty());
        QVERIFY(!model.selectedUseCase() && !model.dailyStudyTime() && !model.experienceDuration());
        QVERIFY(!model.hasConfiguredDeck());
        QVERIFY(!model.accessibilityGranted());
        QVERIFY(!model.ankiConnected());
        QVERIFY(!model.accountCreated());
        QCOMPARE(model.useCaseQuestionIndex(), 0);
        QVERIFY(!model.isInGuidedWalkthrough());
        QCOMPARE(model.currentWalkthroughPart(), 0);
        QVERIFY(!model.hasCompletedTextCapture() && !model.hasCompletedGeneration() && !model.hasCompletedSave());
        QVERIFY(!model.hasCompletedDeckConfig());
        QVERIFY(model.isNavigatingBackward()); // the transition direction stays

        // The store is treated in two ways: the completed steps and the walkthrough flags lose
        // their keys, while the current step is kept as a key and written as 0.
        QVERIFY(!f.storedContains(onboardingkeys::completedSteps));
        QCOMPARE(f.stored(onboardingkeys::currentStep).toInt(), 0);
        QVERIFY(!f.storedContains(onboardingkeys::walkthroughTextCapture));
        QVERIFY(!f.storedContains(onboardingkeys::walkthroughGeneration));
        QVERIFY(!f.storedContains(onboardingkeys::walkthroughSave));
        QVERIFY(!f.storedContains(onboardingkeys::walkthroughDeckConfig));
        // The survey keys wait for the next save.
        QCOMPARE(f.stored(onboardingkeys::selectedUseCase).toString(), QStringLiteral("Programming & Tech"));
    }

    void storedProgressIsRestored()
    {
        OnboardingFixture f;
        f.defaults->set(onboardingkeys::currentStep, 4);
        f.defaults->set(onboardingkeys::completedSteps, QStringList{"Welcome", "Use Case", "Accessibility"});
        // Both flags are stored as true, yet just the deck one survives. The generation flag is
        // taken from f.state, whose value is false and is delivered while the model is made.
        f.defaults->set(onboardingkeys::walkthroughGeneration, true);
        f.defaults->set(onboardingkeys::walkthroughDeckConfig, true);
        OnboardingViewModel& model = f.make();
        // Index 4 is the fifth step, account, and does not have to agree with the completed steps:
        // three are stored and they are restored as they are.
        QCOMPARE(model.currentStep(), Step::account);
        QCOMPARE(model.completedSteps(), (QSet<Step>{Step::welcome, Step::useCase, Step::accessibility}));
        QVERIFY(model.hasCompletedDeckConfig());
        // The three walkthrough flags follow the tour state, whatever was stored.
        QVERIFY(!model.hasCompletedGeneration());
    }

    void storedValuesOfTheWrongKindAreIgnored_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        // Valid indexes run from 0 to 6, so this row and the next lie just outside each end. Both
        // fall back to 0 and are not moved to the nearest valid step.
        QTest::newRow("step 7") << onboardingkeys::currentStep << QVariant(7);
        QTest::newRow("step -1") << onboardingkeys::currentStep << QVariant(-1);
        QTest::newRow("step text") << onboardingkeys::currentStep << QVariant(QStringLiteral("three"));
        // A size cannot be turned into a list of strings, so no step may come out of it.
        QTest::newRow("steps not strings") << onboardingkeys::completedSteps << QVariant(QSize(1, 2));
        QTest::newRow("unknown use case") << onboardingkeys::selectedUseCase << QVariant(QStringLiteral("Cooking"));
        // This is the text on the card. The value that would be understood is "15-30 minutes".
        QTest::newRow("label, not raw value") << onboardingkeys::dailyStudyTime
                                              << QVariant(QString::fromUtf8("15\xe2\x80\x93" "30 min/day"));
        // The stored form has an en dash between the numbers. The match is exact, so this near
        // twin counts as unknown.
        QTest::newRow("hyphen, not en dash") << onboardingkeys::experienceDuration
                                             << QVariant(QStringLiteral("1-2 Years"));
    }
    void storedValuesOfTheWrongKindAreIgnored()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        OnboardingFixture f;
        f.defaults->set(key, value);
        OnboardingViewModel& model = f.make();
        // Each row spoils one key but checks all the fields, so a bad value may not disturb the
        // others either.
        QCOMPARE(model.currentStepIndex(), 0);
        QVERIFY(model.completedSteps().isEmpty());
        QVERIFY(!model.selectedUseCase() && !model.dailyStudyTime() && !model.experienceDuration());
    }

    void unknownStepNamesAreSkipped()
    {
        OnboardingFixture f;
        // "Tour" is the raw value of no step. It is dropped by itself and the valid name beside it
        // is kept.
        f.defaults->set(onboardingkeys::completedSteps, QStringList{"Welcome", "Tour"});
        QCOMPARE(f.make().completedSteps(), QSet<Step>{Step::welcome});
        // Each model made here reads the store afresh and set() replaces the whole list, so the
        // Welcome of the first round may not reappear.
        f.defaults->set(onboardingkeys::completedSteps, QStringList{"Anki Connection"});
        QCOMPARE(f.make().completedSteps(), QSet<Step>{Step::ankiConnect});
        f.defaults->set(onboardingkeys::completedSteps, QStringList{});
        QVERIFY(f.make().completedSteps().isEmpty());
    }

    void walkthroughFlagsFollowTheTourStateOneTurnLater()
    {
        OnboardingFixture f;
        // Set before the model exists: this value is handed over during construction and can be
        // read without a wait, unlike the changes made below.
        f.state.setHasCompletedSave(true);
        OnboardingViewModel& model = f.make();
        QVERIFY(model.hasCompletedSave()); // the current value arrives first
        // On this step canProceed() depends on the text capture flag, so it shows when the change
        // has reached the model.
        model.setCurrentStepIndex(int(Step::guidedWalkthrough));
        // From now on a change reaches the model through the event loop. Code that sets the state
        // and asks the model in the same turn still gets the old answer, as the next two checks
        // show.
        f.state.setHasCompletedTextCapture(true);
        QVERIFY(!model.hasCompletedTextCapture());
        QVERIFY(!model.canProceed());
        // The wait runs the event loop, which is what lets the pending change through.
        QTRY_VERIFY_WITH_TIMEOUT(model.hasCompletedTextCapture(), waitLimitMs);
        QVERIFY(model.canProceed());
        f.state.setHasCompletedGeneration(true);
        QTRY_VERIFY_WITH_TIMEOUT(model.hasCompletedGeneration(), waitLimitMs);
    }

    void theAnkiCheckSetsTheConnectionFlag()
    {
        StubAnkiConnect anki;
        OnboardingFixture f;
        // Made for its services alone. They are copied into a local value, so the Anki service can
        // be exchanged while the others stay those of the fixture.
        OnboardingViewModel& model = f.make();
        OnboardingViewModel::Services services = model.services();
        services.anki = std::make_shared<AnkiConnectService>(anki.url());
        OnboardingViewModel connected(*f.defaults, f.state, services);
        // Nothing here calls checkAnkiConnection(), so the constructor has to start the first
        // check itself. The answer comes over the network layer, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(connected.ankiConnected(), waitLimitMs);
        // The stub saw a request for the version, so the flag rests on a real exchange and not on
        // a default.
        QVERIFY(anki.actions().contains(QStringLiteral("version")));

        // Nothing listens at port 1: a failure status, never an error.
        services.anki = std::make_shared<AnkiConnectService>(QUrl(QStringLiteral("http://127.0.0.1:1")));
        OnboardingViewModel absent(*f.defaults, f.state, services);
        // Raised by hand first, so the false at the end shows that a failed check clears the flag
        // and does not just leave it unset.
        absent.setAnkiConnected(true);
        // Holds the test until the check has finished, so the flag can be read straight
        // afterwards.
        await(absent.checkAnkiConnection());
        QVERIFY(!absent.ankiConnected());
    }
};

CARDORA_TEST(OnboardingViewModelTest)
#include "OnboardingViewModelTest.moc"
