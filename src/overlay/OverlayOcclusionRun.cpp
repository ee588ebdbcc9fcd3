/*
 * Passes the progress and the end of a run on to the card that was current at construction. Both
 * callbacks first ask stillShown and drop the event if the window or card has gone or changed.
 */
#include "overlay/OverlayOcclusionRun.h"

#include "base/Log.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"

namespace cardora {

OverlayOcclusionRun::OverlayOcclusionRun(OverlayWindow& window, std::function<void()> dismiss)
    : m_window(&window), m_card(window.viewModel()), m_dismiss(std::move(dismiss))
{
}

// Guarded pointers become null on deletion, so a new card at a reused address cannot match.
bool OverlayOcclusionRun::stillShown() const
{
    return m_window && m_card && m_window->viewModel() == m_card;
}

void OverlayOcclusionRun::showImageOcclusionState(bool isGenerating, std::optional<QString> error)
{
    if (!stillShown()) {
        logLine(QStringLiteral("🛑 Image occlusion state for an earlier card dropped"));
        return;
    }
    m_card->setIsGenerating(isGenerating);
    m_card->setAiError(error);
}

void OverlayOcclusionRun::dismissOverlay()
{
    if (!stillShown()) {
        logLine(QStringLiteral("🛑 Image occlusion done for an earlier card: the editor stays as it is"));
        return;
    }
    if (m_dismiss)
        m_dismiss();
}

} // namespace cardora
