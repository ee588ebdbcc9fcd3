/*
 * Shows one onboarding page at a time in a scrolling area, keeps the footer outside that area, and
 * swaps the page when the view model moves to another step. The footer's buttons change the view
 * model, its currentStepIndexChanged signal reaches showStep(), and showStep() deletes the old
 * page and builds the next one through makePage(). Leaving goes from the footer back into
 * saveAndClose(), which saves before it runs the host's close action. The view model is held by
 * plain pointer and must outlive this view.
 */
#include "onboarding/OnboardingContentView.h"

#include "controls/Animations.h"
#include "controls/Layout.h"
#include "onboarding/CompletionStep.h"
#include "onboarding/OnboardingFooter.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/UseCaseStep.h"
#include "onboarding/WelcomeStep.h"

#include <QGraphicsOpacityEffect>
#include <QScrollArea>
#include <QScrollBar>

namespace cardora {

namespace {

constexpr int kPageTransitionMs = 300;
// How far a page slides while it fades in.
constexpr int kSlideDistance = 48;
const QMargins kPageMargins(32, 32, 32, 24);

// Qt paints the Window colour behind a child widget only when autoFillBackground is on, so the
// flag and the palette entry have to be set together.
void fillBackground(QWidget* widget, const QColor& colour)
{
    widget->setAutoFillBackground(true);
    QPalette colours = widget->palette();
    colours.setColor(QPalette::Window, colour);
    widget->setPalette(colours);
}

} // namespace

OnboardingContentView::OnboardingContentView(OnboardingViewModel& viewModel, OnboardingStepFactories factories,
                                             SettingsPresenter* presenter, Host host, QWidget* parent)
    : QWidget(parent), m_viewModel(&viewModel), m_factories(std::move(factories)), m_host(std::move(host))
{
    setObjectName(QStringLiteral("onboardingContent"));
    fillBackground(this, Theme::windowBackground());
    auto* column = layout::column(this, 0);

    auto* stage = new QWidget;
    stage->setObjectName(QStringLiteral("onboardingStage"));
    fillBackground(stage, Theme::textBackground());
    m_pageLayout = layout::column(stage, 0, kPageMargins);
    m_scroll = layout::verticalScroll(stage, true);
    m_scroll->setObjectName(QStringLiteral("onboardingScroll"));
    fillBackground(m_scroll->viewport(), Theme::textBackground());
    column->addWidget(m_scroll, 1);

    // The footer may call this after the host's completion action has already destroyed the view;
    // the guarded pointer then turns the call into nothing.
    QPointer<OnboardingContentView> self(this);
    m_footer = new OnboardingFooter(
        viewModel, presenter,
        [self] {
            if (self)
                self->saveAndClose();
        },
        m_host.onComplete);
    auto* footerHolder = layout::container();
    fillBackground(footerHolder, Theme::windowBackground());
    layout::column(footerHolder, 0, QMargins(32, 0, 32, 24))->addWidget(m_footer);
    column->addWidget(footerHolder);

    // The direct call below builds the first page, since no signal has come yet. The view is not
    // visible during construction, so that page appears without a transition.
    connect(m_viewModel, &OnboardingViewModel::currentStepIndexChanged, this, &OnboardingContentView::showStep);
    showStep();
}

void OnboardingContentView::saveAndClose()
{
    m_viewModel->saveProgress();
    if (m_host.onClose)
        m_host.onClose();
}

// Returns a new page without a parent; adding it to the page layout in showStep() hands it to the
// stage. Only the walkthrough also receives the host's two bindings.
QWidget* OnboardingContentView::makePage(OnboardingStep step)
{
    // The app sets every factory; a missing one is a programming error.
    switch (step) {
    case OnboardingStep::welcome: return new WelcomeStep;
    case OnboardingStep::useCase: return new UseCaseStep(*m_viewModel);
    case OnboardingStep::accessibility:
        Q_ASSERT(m_factories.accessibility);
        return m_factories.accessibility(*m_viewModel);
    case OnboardingStep::ankiConnect:
        Q_ASSERT(m_factories.ankiConnect);
        return m_factories.ankiConnect(*m_viewModel);
    case OnboardingStep::account:
        Q_ASSERT(m_factories.account);
        return m_factories.account(*m_viewModel);
    case OnboardingStep::guidedWalkthrough:
        Q_ASSERT(m_factories.guidedWalkthrough);
        return m_factories.guidedWalkthrough(*m_viewModel, m_host.selectedDeckForConfig, m_host.deckConfiguration);
    case OnboardingStep::complete: return new CompletionStep;
    }
    Q_UNREACHABLE();
    return new QWidget;
}

void OnboardingContentView::showStep()
{
    // The step is compared because the signal may come without a change of page; the test of
    // m_page lets the first call through, as m_pageStep already starts at welcome. The old page is
    // deleted at once, so a step change must not start from code that is still running inside that
    // page.
    const OnboardingStep step = m_viewModel->currentStep();
    if (m_page && step == m_pageStep)
        return;
    // A new page for every visit: its own state starts over.
    if (m_page)
        delete m_page.data();
    // A page removed in the middle of its slide can leave shifted margins behind, so the next one
    // starts from the resting values.
    m_pageLayout->setContentsMargins(kPageMargins);
    m_pageStep = step;
    QWidget* page = makePage(step);
    m_page = page;
    m_pageLayout->addWidget(page);
    m_scroll->verticalScrollBar()->setValue(0);
    if (Animations::instant() || !isVisible())
        return;

    // Forward pages come from the trailing edge, backward ones from the leading edge.
    const int from = m_viewModel->isNavigatingBackward() ? -kSlideDistance : kSlideDistance;
    // The page takes ownership of the effect, so the plain pointer in the lambda is usable only
    // while the page lives; that is why the guard is tested before fade is touched.
    auto* fade = new QGraphicsOpacityEffect(page);
    fade->setOpacity(0);
    page->setGraphicsEffect(fade);
    const QMargins rest = kPageMargins;
    QPointer<QWidget> guarded(page);
    Animations::run(
        page, 0.0, 1.0, kPageTransitionMs, QEasingCurve::InOutQuad,
        [this, guarded, fade, from, rest](const QVariant& value) {
            if (!guarded)
                return;
            const double t = value.toDouble();
            fade->setOpacity(t);
            // The page is moved by widening one margin. Going forward at t = 0.25, the shift is 48
            // × 0.75 = 36, so the left margin is 68 and the right stays 32; going backward the
            // shift is -36 and the two swap. At t = 1 both are back at 32.
            const int shift = int(from * (1 - t));
            m_pageLayout->setContentsMargins(rest.left() + qMax(0, shift), rest.top(), rest.right() + qMax(0, -shift),
                                             rest.bottom());
        },
        [this, guarded, rest] {
            m_pageLayout->setContentsMargins(rest);
            // The shadows some pages draw do not survive a parent effect.
            if (guarded)
                guarded->setGraphicsEffect(nullptr);
        });
}

} // namespace cardora
