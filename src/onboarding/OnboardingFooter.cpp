/*
 * Turns clicks on Back, Skip and the main button into calls on the view model, and redraws the
 * buttons from the view model's state. The actions do not touch the buttons themselves: the view
 * model's change signals lead to refresh(), which derives visibility, title, symbol and enabled
 * state anew. The ways out end in the callbacks given to the constructor, which may remove the
 * footer, so state is recorded before they run. The view model and the presenter are not owned and
 * must outlive the footer.
 */
#include "onboarding/OnboardingFooter.h"

#include "base/Log.h"
#include "controls/Layout.h"
#include "controls/PrimaryButton.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/SettingsPresenter.h"

#include <QGraphicsOpacityEffect>
#include <QPushButton>

namespace cardora {

OnboardingFooter::OnboardingFooter(OnboardingViewModel& viewModel, SettingsPresenter* presenter,
                                   std::function<void()> onClose, std::function<void()> onComplete, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
    , m_presenter(presenter)
    , m_onClose(std::move(onClose))
    , m_onComplete(std::move(onComplete))
{
    setObjectName(QStringLiteral("onboardingFooter"));
    auto* column = layout::column(this, 0);
    column->addWidget(layout::divider());
    auto* row = layout::row(nullptr, 16, QMargins(32, 20, 32, 20));
    column->addLayout(row);

    m_back = new PrimaryButton(backTitle, true);
    m_back->setObjectName(QStringLiteral("onboardingBack"));
    m_back->setSymbols(QStringLiteral("chevron.left"), {});
    row->addWidget(m_back, 0, Qt::AlignVCenter);
    // Keeps the other controls in place on the first step.
    m_backSpace = new QWidget;
    m_backSpace->setObjectName(QStringLiteral("onboardingBackSpace"));
    m_backSpace->setFixedWidth(100);
    row->addWidget(m_backSpace);
    row->addStretch(1);

    auto* skip = new QPushButton(skipTitle);
    skip->setObjectName(QStringLiteral("onboardingSkip"));
    skip->setFlat(true);
    skip->setCursor(Qt::PointingHandCursor);
    skip->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; }")
                            .arg(Theme::css(Theme::secondaryLabel())));
    m_skip = skip;
    row->addWidget(m_skip, 0, Qt::AlignVCenter);

    m_main = new PrimaryButton(continueTitle, false);
    m_main->setObjectName(QStringLiteral("onboardingMain"));
    // The button owns the effect; the member only keeps it within reach of refresh(), so the
    // button must not be given another effect.
    m_mainOpacity = new QGraphicsOpacityEffect(m_main);
    m_main->setGraphicsEffect(m_mainOpacity);
    row->addWidget(m_main, 0, Qt::AlignVCenter);

    connect(m_back, &QAbstractButton::clicked, this, &OnboardingFooter::backAction);
    connect(m_skip, &QAbstractButton::clicked, this, &OnboardingFooter::skipAction);
    connect(m_main, &QAbstractButton::clicked, this, &OnboardingFooter::continueAction);

    using Model = OnboardingViewModel;
    // Anything that changes the answer of canProceed() needs a connection here, or the main button
    // keeps its old enabled state. The braced list accepts only signals of one common pointer
    // type.
    for (auto changed : {&Model::currentStepIndexChanged, &Model::useCaseQuestionIndexChanged,
                         &Model::currentWalkthroughPartChanged})
        connect(m_viewModel, changed, this, &OnboardingFooter::refresh);
    connect(m_viewModel, &Model::hasCompletedTextCaptureChanged, this, &OnboardingFooter::refresh);
    connect(m_viewModel, &Model::selectedUseCaseChanged, this, &OnboardingFooter::refresh);
    connect(m_viewModel, &Model::dailyStudyTimeChanged, this, &OnboardingFooter::refresh);
    connect(m_viewModel, &Model::experienceDurationChanged, this, &OnboardingFooter::refresh);
    refresh();
}

// The last step is tested first and wins. In the walkthrough only part 0 announces the hand-over;
// part 1 falls through to the ordinary title, although a click there completes the onboarding.
QString OnboardingFooter::mainTitle(const OnboardingViewModel& viewModel)
{
    if (viewModel.isLastStep())
        return finishTitle;
    if (viewModel.currentStep() == OnboardingStep::guidedWalkthrough && viewModel.currentWalkthroughPart() == 0)
        return handOverTitle;
    return continueTitle;
}

bool OnboardingFooter::showsSkip(const OnboardingViewModel& viewModel)
{
    const OnboardingStep step = viewModel.currentStep();
    return step != OnboardingStep::guidedWalkthrough && step != OnboardingStep::complete;
}

QAbstractButton* OnboardingFooter::backButton() const
{
    return m_back;
}

QAbstractButton* OnboardingFooter::skipButton() const
{
    return m_skip;
}

QAbstractButton* OnboardingFooter::mainButton() const
{
    return m_main;
}

void OnboardingFooter::refresh()
{
    // Exactly one of the back button and its placeholder is shown. An index below zero counts as
    // the first step too.
    const bool first = m_viewModel->currentStepIndex() <= 0;
    m_back->setVisible(!first);
    m_backSpace->setVisible(first);
    m_skip->setVisible(showsSkip(*m_viewModel));
    m_main->setText(mainTitle(*m_viewModel));
    m_main->setSymbols({}, m_viewModel->isLastStep() ? QString() : QStringLiteral("chevron.right"));
    const bool enabled = m_viewModel->canProceed();
    m_main->setEnabled(enabled);
    // The fade is set by hand alongside the enabled state; the two must change together.
    m_mainOpacity->setOpacity(enabled ? 1.0 : 0.4);
}

void OnboardingFooter::setWalkthroughPart(int part)
{
    m_viewModel->setCurrentWalkthroughPart(part);
}

// Goes back by the smallest unit available: walkthrough part 1 returns to part 0, and the survey
// returns to its previous question. Only when previousSurveyQuestion() returns false does the
// survey give way to the previous step.
void OnboardingFooter::backAction()
{
    OnboardingViewModel& model = *m_viewModel;
    const OnboardingStep step = model.currentStep();
    if (step == OnboardingStep::guidedWalkthrough && model.currentWalkthroughPart() == 1) {
        setWalkthroughPart(0);
        return;
    }
    if (step == OnboardingStep::useCase) {
        if (!model.previousSurveyQuestion())
            model.previousStep();
        return;
    }
    model.previousStep();
}

// Records the skip in the view model's defaults before closing. The completion callback is not
// run, so the host can tell a skip from a completed onboarding.
void OnboardingFooter::skipAction()
{
    skipOnboarding(m_viewModel->defaults());
    if (m_onClose)
        m_onClose();
}

// The last step is handled before the switch, so it completes instead of asking for a next step.
void OnboardingFooter::continueAction()
{
    OnboardingViewModel& model = *m_viewModel;
    if (model.isLastStep()) {
        complete();
        return;
    }
    switch (model.currentStep()) {
    case OnboardingStep::useCase:
        // Here true means that the survey is finished and the step moves on; with
        // previousSurveyQuestion() it is false that leads out of the survey.
        if (model.nextSurveyQuestion())
            model.nextStep();
        return;
    case OnboardingStep::guidedWalkthrough:
        // A click in part 1 ends the onboarding through both callbacks. A click in part 0 goes on
        // below and runs neither of them.
        if (model.currentWalkthroughPart() != 0) {
            complete();
            return;
        }
        setWalkthroughPart(1);
        // The window leaves onboarding mode right after this, so the run
        // would never reach its own end: it is recorded as done here, or the
        // onboarding would come back at every launch. The page stays.
        model.completeOnboarding();
        if (m_presenter && m_presenter->canPresentSettings()) {
            logLine(QStringLiteral("⚙️ Configure AI clicked"));
            m_presenter->presentSettings(SettingsPresenter::deckConfigurationPage, false);
        }
        // The deck tour starts even when there is no presenter or it cannot present. It comes
        // after the settings page has been requested.
        model.onboardingState().startGuidedDeckConfig();
        return;
    default: model.nextStep(); return;
    }
}

// Completion is recorded first, so it holds whatever the host's actions do. Both callbacks are
// optional, and onClose runs last because it gives up the page.
void OnboardingFooter::complete()
{
    m_viewModel->completeOnboarding();
    // Copied: the host's actions may take this page away.
    const std::function<void()> onClose = m_onClose;
    if (m_onComplete)
        m_onComplete();
    if (onClose)
        onClose();
}

} // namespace cardora
