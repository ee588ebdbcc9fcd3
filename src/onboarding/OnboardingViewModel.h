#pragma once

#include "base/LinuxTexts.h"
#include "base/PendingNotices.h"

#include "onboarding/OnboardingStep.h"
#include "onboarding/SurveyAnswers.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

#include <QCoroTask>

namespace cardora {

class Accessibility;
class AnkiConnectService;
class OnboardingState;
class SupabaseService;
class UserDefaults;

// The user-defaults keys of the onboarding. The first-launch check reads the
// first five; the view model restores the rest when it is made.
namespace onboardingkeys {
inline const QString hasCompletedOnboarding = QStringLiteral("hasCompletedOnboarding");
inline const QString onboardingSkipped = QStringLiteral("onboardingSkipped");
inline const QString completedVersion = QStringLiteral("onboardingCompletedVersion");
inline const QString completedBuild = QStringLiteral("onboardingCompletedBuild");
inline const QString completedBundlePath = QStringLiteral("onboardingCompletedBundlePath");
inline const QString currentStep = QStringLiteral("onboardingCurrentStep");
inline const QString completedSteps = QStringLiteral("onboardingCompletedSteps");
inline const QString selectedUseCase = QStringLiteral("onboardingSelectedUseCase");
inline const QString dailyStudyTime = QStringLiteral("onboardingDailyStudyTime");
inline const QString experienceDuration = QStringLiteral("onboardingExperienceDuration");
inline const QString walkthroughTextCapture = QStringLiteral("walkthrough_textCapture");
inline const QString walkthroughGeneration = QStringLiteral("walkthrough_generation");
inline const QString walkthroughSave = QStringLiteral("walkthrough_save");
inline const QString walkthroughDeckConfig = QStringLiteral("walkthrough_deckConfig");
inline const QString ankiConnected = QStringLiteral("ankiConnected");
} // namespace onboardingkeys

// One run of the first-run onboarding: the step shown, the survey's answers,
// what the permission, Anki and account steps found and where the guided
// walkthrough stands. It owns the navigation rules and the stored progress;
// the pages and the footer only show it and call its operations.
//
// Every assignment notifies, also when the value does not change.
class OnboardingViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentStepIndex READ currentStepIndex WRITE setCurrentStepIndex NOTIFY currentStepIndexChanged)
    Q_PROPERTY(QSet<cardora::OnboardingStep> completedSteps READ completedSteps WRITE setCompletedSteps NOTIFY completedStepsChanged)
    Q_PROPERTY(bool isNavigatingBackward READ isNavigatingBackward WRITE setIsNavigatingBackward NOTIFY isNavigatingBackwardChanged)
    Q_PROPERTY(bool accessibilityGranted READ accessibilityGranted WRITE setAccessibilityGranted NOTIFY accessibilityGrantedChanged)
    Q_PROPERTY(bool ankiConnected READ ankiConnected WRITE setAnkiConnected NOTIFY ankiConnectedChanged)
    Q_PROPERTY(bool accountCreated READ accountCreated WRITE setAccountCreated NOTIFY accountCreatedChanged)
    Q_PROPERTY(std::optional<cardora::UseCase> selectedUseCase READ selectedUseCase WRITE setSelectedUseCase NOTIFY selectedUseCaseChanged)
    Q_PROPERTY(std::optional<cardora::StudyTimeOption> dailyStudyTime READ dailyStudyTime WRITE setDailyStudyTime NOTIFY dailyStudyTimeChanged)
    Q_PROPERTY(std::optional<cardora::ExperienceDuration> experienceDuration READ experienceDuration WRITE setExperienceDuration NOTIFY experienceDurationChanged)
    Q_PROPERTY(bool hasConfiguredDeck READ hasConfiguredDeck WRITE setHasConfiguredDeck NOTIFY hasConfiguredDeckChanged)
    Q_PROPERTY(int useCaseQuestionIndex READ useCaseQuestionIndex WRITE setUseCaseQuestionIndex NOTIFY useCaseQuestionIndexChanged)
    Q_PROPERTY(bool isInGuidedWalkthrough READ isInGuidedWalkthrough WRITE setIsInGuidedWalkthrough NOTIFY isInGuidedWalkthroughChanged)
    Q_PROPERTY(int currentWalkthroughPart READ currentWalkthroughPart WRITE setCurrentWalkthroughPart NOTIFY currentWalkthroughPartChanged)
    Q_PROPERTY(bool hasCompletedTextCapture READ hasCompletedTextCapture WRITE setHasCompletedTextCapture NOTIFY hasCompletedTextCaptureChanged)
    Q_PROPERTY(bool hasCompletedGeneration READ hasCompletedGeneration WRITE setHasCompletedGeneration NOTIFY hasCompletedGenerationChanged)
    Q_PROPERTY(bool hasCompletedSave READ hasCompletedSave WRITE setHasCompletedSave NOTIFY hasCompletedSaveChanged)
    Q_PROPERTY(bool hasCompletedDeckConfig READ hasCompletedDeckConfig WRITE setHasCompletedDeckConfig NOTIFY hasCompletedDeckConfigChanged)
    // A line for the user about what is not saved; empty when there is none.
    Q_PROPERTY(QString notice READ notice WRITE setNotice NOTIFY noticeChanged)
public:
    // The running installation, as the first-launch check sees it.
    struct Bundle {
        std::optional<QString> version; // none: not known, nothing stored
        std::optional<QString> build;
        QString path;
    };

    // What the view model asks outside itself. Each may be left out: no
    // accessibility means "not trusted", no account "not signed in", no
    // Anki client (the app's) no connection check.
    struct Services {
        Accessibility* accessibility = nullptr;
        SupabaseService* account = nullptr;
        std::shared_ptr<AnkiConnectService> anki;
        Bundle bundle;
    };

    static constexpr int stepCount = 7;
    static constexpr int surveyQuestionCount = 3;

    // Restores the stored progress and follows the walkthrough flags of
    // state. defaults and state must outlive the view model.
    OnboardingViewModel(UserDefaults& defaults, OnboardingState& state, Services services,
                        QObject* parent = nullptr);
    ~OnboardingViewModel() override;

    const Services& services() const { return m_services; }
    OnboardingState& onboardingState() const { return *m_state; }
    UserDefaults& defaults() const { return *m_defaults; }

    // Fields.
    int currentStepIndex() const { return m_currentStepIndex; }
    void setCurrentStepIndex(int value);
    QSet<OnboardingStep> completedSteps() const { return m_completedSteps; }
    void setCompletedSteps(const QSet<OnboardingStep>& value);
    bool isNavigatingBackward() const { return m_isNavigatingBackward; }
    void setIsNavigatingBackward(bool value);
    bool accessibilityGranted() const { return m_accessibilityGranted; }
    void setAccessibilityGranted(bool value);
    bool ankiConnected() const { return m_ankiConnected; }
    void setAnkiConnected(bool value);
    bool accountCreated() const { return m_accountCreated; }
    void setAccountCreated(bool value);
    std::optional<UseCase> selectedUseCase() const { return m_selectedUseCase; }
    void setSelectedUseCase(std::optional<UseCase> value);
    std::optional<StudyTimeOption> dailyStudyTime() const { return m_dailyStudyTime; }
    void setDailyStudyTime(std::optional<StudyTimeOption> value);
    std::optional<ExperienceDuration> experienceDuration() const { return m_experienceDuration; }
    void setExperienceDuration(std::optional<ExperienceDuration> value);
    bool hasConfiguredDeck() const { return m_hasConfiguredDeck; }
    void setHasConfiguredDeck(bool value);
    int useCaseQuestionIndex() const { return m_useCaseQuestionIndex; }
    void setUseCaseQuestionIndex(int value);
    bool isInGuidedWalkthrough() const { return m_isInGuidedWalkthrough; }
    void setIsInGuidedWalkthrough(bool value);
    int currentWalkthroughPart() const { return m_currentWalkthroughPart; }
    void setCurrentWalkthroughPart(int value);
    bool hasCompletedTextCapture() const { return m_hasCompletedTextCapture; }
    void setHasCompletedTextCapture(bool value);
    bool hasCompletedGeneration() const { return m_hasCompletedGeneration; }
    void setHasCompletedGeneration(bool value);
    bool hasCompletedSave() const { return m_hasCompletedSave; }
    void setHasCompletedSave(bool value);
    bool hasCompletedDeckConfig() const { return m_hasCompletedDeckConfig; }
    void setHasCompletedDeckConfig(bool value);
    // Of several changes not kept, the one told last; empty when none holds.
    QString notice() const { return m_notice; }
    // A notice told: it shows. Empty: no notice holds any more.
    void setNotice(const QString& value);
    // Those changes are kept now: their notices go, here and wherever
    // they were passed on (noticesWithdrawn).
    void withdrawNotice(const QStringList& notices);

    // Navigation.
    OnboardingStep currentStep() const;
    bool isLastStep() const;
    // Whether the footer's main button is enabled.
    bool canProceed() const;
    // The survey question shown, 0 to 2.
    int currentSurveyQuestion() const;
    // True when the survey is finished (the last question was showing);
    // otherwise shows the next question.
    bool nextSurveyQuestion();
    // True when it moved to an earlier question.
    bool previousSurveyQuestion();
    void nextStep();
    void previousStep();

    // Records the onboarding as finished: the completion keys, every step
    // done, the progress saved. The step shown does not change.
    void completeOnboarding();
    // A new run from the welcome step; the stored run progress is cleared.
    void reset();

    // Stores the progress; the first time the store does not keep it,
    // notice says so. The notice goes once a write of the store succeeds,
    // and a later failure is told again.
    void saveProgress();
    void loadProgress();
    // After any other change of the user's to the stored onboarding facts:
    // the first one that is not kept sets notice, as above.
    void noticeIfNotKept();
    static inline const QString notKeptNotice = texts::onboardingProgressNotKeptNotice;
    static inline const QString notSavedNotice = texts::onboardingProgressNotSavedNotice;

    // Asks Anki whether AnkiConnect answers and sets ankiConnected. Never
    // fails; a result that arrives after the view model is gone is dropped.
    QCoro::Task<void> checkAnkiConnection();
    // The same, started and not awaited.
    void startAnkiConnectionCheck();

signals:
    void currentStepIndexChanged();
    void completedStepsChanged();
    void isNavigatingBackwardChanged();
    void accessibilityGrantedChanged();
    void ankiConnectedChanged();
    void accountCreatedChanged();
    void selectedUseCaseChanged();
    void dailyStudyTimeChanged();
    void experienceDurationChanged();
    void hasConfiguredDeckChanged();
    void useCaseQuestionIndexChanged();
    void isInGuidedWalkthroughChanged();
    void currentWalkthroughPartChanged();
    void hasCompletedTextCaptureChanged();
    void hasCompletedGenerationChanged();
    void hasCompletedSaveChanged();
    void hasCompletedDeckConfigChanged();
    void noticeChanged();
    void noticesWithdrawn(const QStringList& notices);

private:
    void setupObservers();

    UserDefaults* m_defaults;
    OnboardingState* m_state;
    Services m_services;

    int m_currentStepIndex = 0;
    QSet<OnboardingStep> m_completedSteps;
    bool m_isNavigatingBackward = false;
    bool m_accessibilityGranted = false;
    bool m_ankiConnected = false;
    bool m_accountCreated = false;
    std::optional<UseCase> m_selectedUseCase;
    std::optional<StudyTimeOption> m_dailyStudyTime;
    std::optional<ExperienceDuration> m_experienceDuration;
    bool m_hasConfiguredDeck = false;
    int m_useCaseQuestionIndex = 0;
    bool m_isInGuidedWalkthrough = false;
    int m_currentWalkthroughPart = 0;
    bool m_hasCompletedTextCapture = false;
    bool m_hasCompletedGeneration = false;
    bool m_hasCompletedSave = false;
    bool m_hasCompletedDeckConfig = false;
    QString m_notice;
    PendingNotices m_notices;
};

// Records the onboarding as done and skipped (no version, build or path).
// Changes no view model.
void skipOnboarding(UserDefaults& defaults);

} // namespace cardora
