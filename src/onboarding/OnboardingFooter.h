#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QGraphicsOpacityEffect;

namespace cardora {

class OnboardingViewModel;
class PrimaryButton;
class SettingsPresenter;

// The onboarding's bar of controls: Back, "Skip for Now" and the main button.
// Every move between the steps, the survey's questions and the two parts of
// the walkthrough starts here, and so does every way out of the onboarding.
class OnboardingFooter : public QWidget {
    Q_OBJECT
public:
    static inline const QString backTitle = QStringLiteral("Back");
    static inline const QString skipTitle = QStringLiteral("Skip for Now");
    static inline const QString continueTitle = QStringLiteral("Continue");
    static inline const QString handOverTitle = QStringLiteral("Next: Deck Configuration");
    static inline const QString finishTitle = QStringLiteral("Get Started");

    // onClose: the container's save-and-close; onComplete: the host's
    // completion action, run before onClose (may be empty). presenter
    // brings the settings window to its deck list at the hand-over; none
    // while the app cannot.
    OnboardingFooter(OnboardingViewModel& viewModel, SettingsPresenter* presenter, std::function<void()> onClose,
                     std::function<void()> onComplete, QWidget* parent = nullptr);

    // The main button's title for the view model's state.
    static QString mainTitle(const OnboardingViewModel& viewModel);
    static bool showsSkip(const OnboardingViewModel& viewModel);

    void backAction();
    void skipAction();
    void continueAction();
    void setWalkthroughPart(int part);

    QAbstractButton* backButton() const;
    QAbstractButton* skipButton() const;
    QAbstractButton* mainButton() const;

private:
    void refresh();
    void complete();

    OnboardingViewModel* m_viewModel;
    SettingsPresenter* m_presenter;
    std::function<void()> m_onClose;
    std::function<void()> m_onComplete;
    PrimaryButton* m_back;
    QWidget* m_backSpace;
    QAbstractButton* m_skip;
    PrimaryButton* m_main;
    QGraphicsOpacityEffect* m_mainOpacity;
};

} // namespace cardora
