/*
 * Writes image-occlusion progress and errors to the current card, dropping them when there is
 * none.
 */
#include "app/OverlayOcclusionPresenter.h"

#include "overlay/OverlayViewModel.h"

namespace cardora {

void OverlayOcclusionPresenter::showImageOcclusionState(bool isGenerating, std::optional<QString> error)
{
    OverlayViewModel* card = m_currentCard();
    if (!card)
        return;
    card->setIsGenerating(isGenerating);
    card->setAiError(error);
}

} // namespace cardora
