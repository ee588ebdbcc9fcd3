/*
 * Moves the user through the onboarding steps and survey and keeps that progress in the user
 * defaults. Construction restores the stored fields, starts an Anki check, then begins following
 * the walkthrough flags of the shared OnboardingState. Navigation changes the fields through their
 * setters, which notify the views, and a step change ends in saveProgress, which writes the
 * progress as a whole. After such a write noticeIfNotKept turns a store failure into a notice, and
 * the store's callback set in the constructor takes it back once writes succeed again.
 */
#include "onboarding/OnboardingViewModel.h"

#include "account/SupabaseService.h"
#include "anki/AnkiConnectService.h"
#include "base/DetachedTask.h"
#include "base/Log.h"
#include "base/NotifyingSetter.h"
#include "onboarding/OnboardingState.h"
#include "platform/Accessibility.h"
#include "platform/UserDefaults.h"

#include <QPointer>
#include <QStringList>

namespace cardora {

namespace {

// The stored list of completed steps as strings, or none when the store
// holds anything else. An empty list comes back from the store as an
// invalid value.
std::optional<QStringList> storedStrings(const QVariant& value)
{
    // loadProgress calls this only when the key exists, so an invalid value here means an empty
    // list and not a missing key.
    if (!value.isValid())
        return QStringList{};
    // A lone string counts as a list of one, so a single completed step loads whichever way the
    // store hands it back.
    if (value.metaType().id() == QMetaType::QString)
        return QStringList{value.toString()};
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList();
    if (value.metaType().id() != QMetaType::QVariantList)
        return std::nullopt;
    QStringList strings;
    for (const QVariant& item : value.toList()) {
        // One item that is not a string rejects the whole list; loadProgress then leaves the
        // completed steps as they are.
        if (item.metaType().id() != QMetaType::QString)
            return std::nullopt;
        strings << item.toString();
    }
    return strings;
}

// An unanswered question removes its key, so an answer stored earlier cannot return at the next
// load.
template <typename Answer>
void storeAnswer(UserDefaults& defaults, const QString& key, const std::optional<Answer>& answer)
{
    if (answer)
        defaults.set(key, rawValue(*answer));
    else
        defaults.remove(key);
}

// None has two causes: no string under the key, or a text that matches no case. For
// StudyTimeOption "<15 minutes" gives under15, while "15 minutes" gives none.
template <typename Answer>
std::optional<Answer> storedAnswer(const UserDefaults& defaults, const QString& key)
{
    const std::optional<QString> raw = defaults.string(key);
    return raw ? fromRawValue<Answer>(*raw) : std::nullopt;
}

} // namespace

OnboardingViewModel::OnboardingViewModel(UserDefaults& defaults, OnboardingState& state, Services services,
                                         QObject* parent)
    : QObject(parent), m_defaults(&defaults), m_state(&state), m_services(std::move(services))
{
    // Loading comes first: the flag values that setupObservers queues arrive after the stored ones
    // and replace them.
    loadProgress();
    setupObservers();
    // Every write is of the whole store: one that succeeds keeps the
    // progress that was not kept before.
    defaults.whenKeptAgain(this, [this] { withdrawNotice({notSavedNotice, notKeptNotice}); });
}

OnboardingViewModel::~OnboardingViewModel() = default;

// --- Fields -----------------------------------------------------------------

void OnboardingViewModel::setCurrentStepIndex(int value)
{
    // The index is stored without a range check. currentStep() bounds it when reading, whereas
    // nextStep and previousStep compare the raw number.
    assignAndNotify(this, m_currentStepIndex, value, &OnboardingViewModel::currentStepIndexChanged);
}

void OnboardingViewModel::setCompletedSteps(const QSet<OnboardingStep>& value)
{
    assignAndNotify(this, m_completedSteps, value, &OnboardingViewModel::completedStepsChanged);
}

void OnboardingViewModel::setIsNavigatingBackward(bool value)
{
    assignAndNotify(this, m_isNavigatingBackward, value, &OnboardingViewModel::isNavigatingBackwardChanged);
}

void OnboardingViewModel::setAccessibilityGranted(bool value)
{
    assignAndNotify(this, m_accessibilityGranted, value, &OnboardingViewModel::accessibilityGrantedChanged);
}

void OnboardingViewModel::setAnkiConnected(bool value)
{
    assignAndNotify(this, m_ankiConnected, value, &OnboardingViewModel::ankiConnectedChanged);
}

void OnboardingViewModel::setAccountCreated(bool value)
{
    assignAndNotify(this, m_accountCreated, value, &OnboardingViewModel::accountCreatedChanged);
}

void OnboardingViewModel::setSelectedUseCase(std::optional<UseCase> value)
{
    assignAndNotify(this, m_selectedUseCase, value, &OnboardingViewModel::selectedUseCaseChanged);
}

void OnboardingViewModel::setDailyStudyTime(std::optional<StudyTimeOption> value)
{
    assignAndNotify(this, m_dailyStudyTime, value, &OnboardingViewModel::dailyStudyTimeChanged);
}

void OnboardingViewModel::setExperienceDuration(std::optional<ExperienceDuration> value)
{
    assignAndNotify(this, m_experienceDuration, value, &OnboardingViewModel::experienceDurationChanged);
}

void OnboardingViewModel::setHasConfiguredDeck(bool value)
{
    assignAndNotify(this, m_hasConfiguredDeck, value, &OnboardingViewModel::hasConfiguredDeckChanged);
}

void OnboardingViewModel::setUseCaseQuestionIndex(int value)
{
    assignAndNotify(this, m_useCaseQuestionIndex, value, &OnboardingViewModel::useCaseQuestionIndexChanged);
}

void OnboardingViewModel::setIsInGuidedWalkthrough(bool value)
{
    assignAndNotify(this, m_isInGuidedWalkthrough, value, &OnboardingViewModel::isInGuidedWalkthroughChanged);
}

void OnboardingViewModel::setCurrentWalkthroughPart(int value)
{
    assignAndNotify(this, m_currentWalkthroughPart, value, &OnboardingViewModel::currentWalkthroughPartChanged);
}

void OnboardingViewModel::setHasCompletedTextCapture(bool value)
{
    assignAndNotify(this, m_hasCompletedTextCapture, value, &OnboardingViewModel::hasCompletedTextCaptureChanged);
}

void OnboardingViewModel::setHasCompletedGeneration(bool value)
{
    assignAndNotify(this, m_hasCompletedGeneration, value, &OnboardingViewModel::hasCompletedGenerationChanged);
}

void OnboardingViewModel::setHasCompletedSave(bool value)
{
    assignAndNotify(this, m_hasCompletedSave, value, &OnboardingViewModel::hasCompletedSaveChanged);
}

void OnboardingViewModel::setHasCompletedDeckConfig(bool value)
{
    assignAndNotify(this, m_hasCompletedDeckConfig, value, &OnboardingViewModel::hasCompletedDeckConfigChanged);
}

// The text shown comes from m_notices, which holds the pending notices; m_notice is only the copy
// that views read. Change m_notices first, then assign its result.
void OnboardingViewModel::setNotice(const QString& value)
{
    if (value.isEmpty())
        m_notices.clear();
    else
        m_notices.tell(value);
    assignAndNotify(this, m_notice, m_notices.shown(), &OnboardingViewModel::noticeChanged);
}

void OnboardingViewModel::withdrawNotice(const QStringList& notices)
{
    // noticeChanged fires only if the shown text differs, but noticesWithdrawn goes out
    // regardless, because a listener may still show a notice that is no longer the one shown here.
    m_notices.withdraw(notices);
    if (m_notices.shown() != m_notice)
        assignAndNotify(this, m_notice, m_notices.shown(), &OnboardingViewModel::noticeChanged);
    emit noticesWithdrawn(notices);
}

// --- Navigation -------------------------------------------------------------

OnboardingStep OnboardingViewModel::currentStep() const
{
    // Bounds the index so that at() stays inside the list: -2 gives the first step and 9 gives
    // index 6. This relies on the list having stepCount entries.
    return allOnboardingSteps().at(qBound(0, m_currentStepIndex, stepCount - 1));
}

bool OnboardingViewModel::isLastStep() const
{
    return currentStep() == OnboardingStep::complete;
}

int OnboardingViewModel::currentSurveyQuestion() const
{
    // Bounded for the same reason as the step: a question index of 5 reads as 2, and -1 reads as
    // 0.
    return qBound(0, m_useCaseQuestionIndex, surveyQuestionCount - 1);
}

bool OnboardingViewModel::canProceed() const
{
    // In the survey only the answer to the question now showing counts. The walkthrough waits for
    // the text capture alone, not for generation or save. Other steps never block, so a missing
    // permission or Anki connection does not stop the user.
    switch (currentStep()) {
    case OnboardingStep::useCase:
        switch (currentSurveyQuestion()) {
        case 0: return m_selectedUseCase.has_value();
        case 1: return m_dailyStudyTime.has_value();
        default: return m_experienceDuration.has_value();
        }
    case OnboardingStep::guidedWalkthrough: return m_hasCompletedTextCapture;
    default: return true;
    }
}

bool OnboardingViewModel::nextSurveyQuestion()
{
    // With three questions, calls from index 0 return false, false, then true, and the index stays
    // at 2. Nothing is stored here; the answers are written by the next saveProgress.
    if (m_useCaseQuestionIndex >= surveyQuestionCount - 1)
        return true;
    setUseCaseQuestionIndex(m_useCaseQuestionIndex + 1);
    return false;
}

bool OnboardingViewModel::previousSurveyQuestion()
{
    // False at the first question leaves the index alone, which lets the caller go back a whole
    // step instead.
    if (m_useCaseQuestionIndex <= 0)
        return false;
    setUseCaseQuestionIndex(m_useCaseQuestionIndex - 1);
    return true;
}

void OnboardingViewModel::nextStep()
{
    // The step must be marked before the index moves, or the following step would be recorded.
    // Working on a copy sends the change through the setter, so it notifies; a step visited twice
    // is still held once.
    QSet<OnboardingStep> completed = m_completedSteps;
    completed.insert(currentStep());
    setCompletedSteps(completed);
    // Set before the index changes, so a listener to currentStepIndexChanged already reads the
    // right direction.
    setIsNavigatingBackward(false);
    // At index 6 there is no next step. completeOnboarding saves the progress itself, hence the
    // return before the save below.
    if (m_currentStepIndex >= stepCount - 1) {
        completeOnboarding();
        return;
    }
    setCurrentStepIndex(m_currentStepIndex + 1);
    saveProgress();
}

void OnboardingViewModel::previousStep()
{
    // On the first step nothing changes, not even the direction, and nothing is written.
    if (m_currentStepIndex <= 0)
        return;
    setIsNavigatingBackward(true);
    // Going back removes no step from the completed set.
    setCurrentStepIndex(m_currentStepIndex - 1);
    saveProgress();
}

// --- Completion and reset ---------------------------------------------------

void OnboardingViewModel::completeOnboarding()
{
    UserDefaults& defaults = *m_defaults;
    defaults.set(onboardingkeys::hasCompletedOnboarding, true);
    // Overwrites the true that an earlier skipOnboarding may have stored, so the run counts as
    // finished and not as skipped.
    defaults.set(onboardingkeys::onboardingSkipped, false);
    const Bundle& bundle = m_services.bundle;
    // An unknown version or build leaves its key untouched; the path is written in either case.
    if (bundle.version)
        defaults.set(onboardingkeys::completedVersion, *bundle.version);
    if (bundle.build)
        defaults.set(onboardingkeys::completedBuild, *bundle.build);
    defaults.set(onboardingkeys::completedBundlePath, bundle.path);
    // Both calls must return the same list object, since the two iterators form one range. Steps
    // that were never visited are marked too.
    setCompletedSteps(QSet<OnboardingStep>(allOnboardingSteps().begin(), allOnboardingSteps().end()));
    // Comes after the completion keys, so the check for changes not kept at its end runs once they
    // are written as well.
    saveProgress();
    logLine(QStringLiteral("Onboarding completed successfully"));
    logLine(QStringLiteral("   - Stored version: ") + bundle.version.value_or(QStringLiteral("unknown")));
    logLine(QStringLiteral("   - Stored bundle path: ") + bundle.path);
}

void OnboardingViewModel::reset()
{
    // The fields go through their setters so that open pages follow the reset at once.
    setCurrentStepIndex(0);
    setCompletedSteps({});
    setSelectedUseCase(std::nullopt);
    setDailyStudyTime(std::nullopt);
    setExperienceDuration(std::nullopt);
    setHasConfiguredDeck(false);
    setAccessibilityGranted(false);
    setAnkiConnected(false);
    setAccountCreated(false);
    setUseCaseQuestionIndex(0);
    setIsInGuidedWalkthrough(false);
    setCurrentWalkthroughPart(0);
    setHasCompletedTextCapture(false);
    setHasCompletedGeneration(false);
    setHasCompletedSave(false);
    setHasCompletedDeckConfig(false);

    // The completion keys are not touched here: clearing a run's progress does not undo a recorded
    // completion or skip.
    UserDefaults& defaults = *m_defaults;
    defaults.remove(onboardingkeys::completedSteps);
    defaults.set(onboardingkeys::currentStep, 0);
    defaults.remove(onboardingkeys::walkthroughTextCapture);
    defaults.remove(onboardingkeys::walkthroughGeneration);
    defaults.remove(onboardingkeys::walkthroughSave);
    defaults.remove(onboardingkeys::walkthroughDeckConfig);
}

// --- Stored progress --------------------------------------------------------

void OnboardingViewModel::saveProgress()
{
    UserDefaults& defaults = *m_defaults;
    QStringList completed;
    // Walks the steps in their fixed order because a QSet has none of its own; the same set
    // therefore gives the same stored list.
    for (OnboardingStep step : allOnboardingSteps())
        if (m_completedSteps.contains(step))
            completed << rawValue(step);
    defaults.set(onboardingkeys::completedSteps, completed);
    defaults.set(onboardingkeys::currentStep, m_currentStepIndex);
    storeAnswer(defaults, onboardingkeys::selectedUseCase, m_selectedUseCase);
    storeAnswer(defaults, onboardingkeys::dailyStudyTime, m_dailyStudyTime);
    storeAnswer(defaults, onboardingkeys::experienceDuration, m_experienceDuration);
    defaults.set(onboardingkeys::walkthroughTextCapture, m_hasCompletedTextCapture);
    defaults.set(onboardingkeys::walkthroughGeneration, m_hasCompletedGeneration);
    defaults.set(onboardingkeys::walkthroughSave, m_hasCompletedSave);
    defaults.set(onboardingkeys::walkthroughDeckConfig, m_hasCompletedDeckConfig);
    // Must follow the writes above, as it reports on their outcome.
    noticeIfNotKept();
}

void OnboardingViewModel::noticeIfNotKept()
{
    // An unreadable store gets its own text; other reasons share notSavedNotice. With nothing to
    // report, the current notice stays.
    if (const auto why = m_defaults->firstChangeNotKept())
        setNotice(*why == ChangeNotKept::unreadable ? notKeptNotice : notSavedNotice);
}

void OnboardingViewModel::loadProgress()
{
    const UserDefaults& defaults = *m_defaults;

    // A value of the wrong kind or out of range is ignored, one key at a time.
    if (!defaults.contains(onboardingkeys::currentStep)) {
        setCurrentStepIndex(0);
    } else {
        bool ok = false;
        // Reading through text accepts both a number 3 and a string "3". "abc" fails the
        // conversion and 7 fails the range, and both leave the index as it was.
        const int index = defaults.value(onboardingkeys::currentStep).toString().toInt(&ok);
        if (ok && index >= 0 && index < stepCount)
            setCurrentStepIndex(index);
    }

    if (defaults.contains(onboardingkeys::completedSteps)) {
        // Unknown step names are dropped one by one, so the recognised steps in the same list
        // still load.
        if (const std::optional<QStringList> strings = storedStrings(defaults.value(onboardingkeys::completedSteps))) {
            QSet<OnboardingStep> steps;
            for (const QString& raw : *strings)
                if (const std::optional<OnboardingStep> step = onboardingStepFromRawValue(raw))
                    steps.insert(*step);
            setCompletedSteps(steps);
        }
    }

    // An absent or unknown answer is skipped, not assigned: loading does not clear an answer
    // already in memory.
    if (const auto answer = storedAnswer<UseCase>(defaults, onboardingkeys::selectedUseCase))
        setSelectedUseCase(answer);
    if (const auto answer = storedAnswer<StudyTimeOption>(defaults, onboardingkeys::dailyStudyTime))
        setDailyStudyTime(answer);
    if (const auto answer = storedAnswer<ExperienceDuration>(defaults, onboardingkeys::experienceDuration))
        setExperienceDuration(answer);

    setHasCompletedTextCapture(defaults.boolValue(onboardingkeys::walkthroughTextCapture));
    setHasCompletedGeneration(defaults.boolValue(onboardingkeys::walkthroughGeneration));
    setHasCompletedSave(defaults.boolValue(onboardingkeys::walkthroughSave));
    setHasCompletedDeckConfig(defaults.boolValue(onboardingkeys::walkthroughDeckConfig));

    // These three facts are asked afresh instead of read from the store, since they can change
    // between runs. The Anki answer may come later, and ankiConnected keeps its value until then.
    setAccessibilityGranted(m_services.accessibility && m_services.accessibility->isTrusted());
    startAnkiConnectionCheck();
    setAccountCreated(m_services.account && m_services.account->isAuthenticated());
}

// --- Observers and the Anki check -------------------------------------------

void OnboardingViewModel::setupObservers()
{
    // Each flag arrives on a later turn of the event loop, first its value
    // now, then every assignment; the connections die with the view model.
    // The value is read when it is written, so each assignment arrives as it was.
    const auto follow = [this](bool (OnboardingState::*read)() const, auto changed,
                               void (OnboardingViewModel::*assign)(bool)) {
        // The capture reads the flag when the signal fires. If it goes true and then false within
        // one turn, both values arrive in that order; reading inside the queued call would deliver
        // false twice.
        const auto assignLater = [this, read, assign] {
            // Passing this as the context object makes Qt drop calls still queued when the view
            // model is destroyed.
            QMetaObject::invokeMethod(
                this, [this, assign, value = (m_state->*read)()] { (this->*assign)(value); }, Qt::QueuedConnection);
        };
        assignLater();
        connect(m_state, changed, this, assignLater);
    };
    // Only these three flags are followed; the deck configuration flag is set directly on the view
    // model.
    follow(&OnboardingState::hasCompletedTextCapture, &OnboardingState::hasCompletedTextCaptureChanged,
           &OnboardingViewModel::setHasCompletedTextCapture);
    follow(&OnboardingState::hasCompletedGeneration, &OnboardingState::hasCompletedGenerationChanged,
           &OnboardingViewModel::setHasCompletedGeneration);
    follow(&OnboardingState::hasCompletedSave, &OnboardingState::hasCompletedSaveChanged,
           &OnboardingViewModel::setHasCompletedSave);
}

QCoro::Task<void> OnboardingViewModel::checkAnkiConnection()
{
    // Without a client ankiConnected is left as it is, not set to false.
    if (!m_services.anki)
        co_return;
    // The coroutine can outlast this object, and QPointer turns null when it is destroyed. After
    // the co_await, members may be reached only through self.
    QPointer<OnboardingViewModel> self(this);
    // Held here: the model may go while Anki answers.
    const std::shared_ptr<AnkiConnectService> anki = m_services.anki;
    // A status of 0 means connected; any other value sets the flag to false.
    const int status = co_await anki->checkConnection();
    // Applied whenever it arrives, also after a reset, but never to a view
    // model that is gone.
    if (self)
        self->setAnkiConnected(status == 0);
}

void OnboardingViewModel::startAnkiConnectionCheck()
{
    // The caller does not wait, so ankiConnected may still hold its old value when this returns.
    startDetached(checkAnkiConnection(), QStringLiteral("Anki connection check"));
}

// --- Skipping ---------------------------------------------------------------

void skipOnboarding(UserDefaults& defaults)
{
    // The first key marks the onboarding as done, and the second tells a skip from a real
    // completion, which stores false there. No notice is raised here; a caller with a view model
    // can use noticeIfNotKept afterwards.
    defaults.set(onboardingkeys::hasCompletedOnboarding, true);
    defaults.set(onboardingkeys::onboardingSkipped, true);
    logLine(QStringLiteral("Onboarding skipped by user"));
}

} // namespace cardora
