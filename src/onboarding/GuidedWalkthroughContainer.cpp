/*
 * Follows the view model's part number by swapping a single child page in its own layout. The
 * constructor shows the present part and a signal brings later changes; showPart then retires the
 * old page, builds the new one and fades it in.
 */
#include "onboarding/GuidedWalkthroughContainer.h"

#include "controls/Animations.h"
#include "controls/Layout.h"
#include "onboarding/GuidedDeckConfigStep.h"
#include "onboarding/GuidedTextCaptureStep.h"
#include "onboarding/OnboardingViewModel.h"

namespace cardora {

namespace {
// The parts change in a spring of half a second; a fade of the same length.
constexpr int kPartChangeMs = 500;
} // namespace

GuidedWalkthroughContainer::GuidedWalkthroughContainer(OnboardingViewModel& viewModel,
                                                       Binding<std::optional<QString>> selectedDeckForConfig,
                                                       Binding<std::optional<DeckConfiguration>> deckConfiguration,
                                                       OnboardingState& state, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
    , m_selectedDeckForConfig(std::move(selectedDeckForConfig))
    , m_deckConfiguration(std::move(deckConfiguration))
    , m_state(state)
{
    setObjectName(QStringLiteral("guidedWalkthroughContainer"));
    layout::column(this, 0);
    connect(&viewModel, &OnboardingViewModel::currentWalkthroughPartChanged, this,
            [this, &viewModel] { showPart(viewModel.currentWalkthroughPart()); });
    showPart(viewModel.currentWalkthroughPart());
}

void GuidedWalkthroughContainer::showPart(int part)
{
    // Every assignment notifies; the same part stays as it is.
    if (part == m_shownPart && (m_part || (part != 0 && part != 1)))
        return;
    m_shownPart = part;
    if (m_part) {
        // deleteLater frees the page only once control is back in the event loop, so it is hidden
        // now and takes no room beside its successor.
        m_part->hide();
        m_part->deleteLater();
    }
    if (!m_viewModel)
        return;
    QWidget* next = nullptr;
    if (part == 0)
        next = new GuidedTextCaptureStep(*m_viewModel, sampleText, m_state);
    else if (part == 1)
        next = new GuidedDeckConfigStep(*m_viewModel, m_selectedDeckForConfig, m_deckConfiguration);
    // Recorded before the fade shows the page: a GuidedTextCaptureStep assigns part 0 on its first
    // show, which calls showPart again, and the check above must find m_part set or it would build
    // another page.
    m_part = next;
    if (!next)
        return;
    // Hidden explicitly, or the layout of a visible container would show the page at full opacity
    // before the fade.
    next->setVisible(false);
    layout()->addWidget(next);
    Animations::setVisibleFaded(next, true, kPartChangeMs);
}

} // namespace cardora
