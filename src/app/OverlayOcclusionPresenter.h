#pragma once

#include "language_cards/ImageOcclusionPresenter.h"

#include <functional>

namespace cardora {

class OverlayViewModel;

// The occlusion road's progress and message in the card shown now, and the
// editor closed at once when the notes are in.
class OverlayOcclusionPresenter final : public ImageOcclusionPresenter {
public:
    OverlayOcclusionPresenter(std::function<OverlayViewModel*()> currentCard, std::function<void()> dismiss)
        : m_currentCard(std::move(currentCard)), m_dismiss(std::move(dismiss))
    {
    }

    void showImageOcclusionState(bool isGenerating, std::optional<QString> error) override;
    void dismissOverlay() override { m_dismiss(); }

private:
    std::function<OverlayViewModel*()> m_currentCard;
    std::function<void()> m_dismiss;
};

} // namespace cardora
