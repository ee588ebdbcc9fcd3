#pragma once

#include "language_cards/ImageOcclusionPresenter.h"

#include <QPointer>

#include <functional>

namespace cardora {

class OverlayViewModel;
class OverlayWindow;

// What one image-occlusion run shows: its progress and message in the card
// shown when the run starts, and that card closed when the notes are in,
// each only while that card is still the one shown. A card opened meanwhile
// never hears of the run, and a closed overlay is not closed again.
class OverlayOcclusionRun final : public ImageOcclusionPresenter {
public:
    // dismiss hides the overlay (and gives the focus back).
    OverlayOcclusionRun(OverlayWindow& window, std::function<void()> dismiss);

    void showImageOcclusionState(bool isGenerating, std::optional<QString> error) override;
    void dismissOverlay() override;

private:
    bool stillShown() const;

    QPointer<OverlayWindow> m_window;
    QPointer<OverlayViewModel> m_card;
    std::function<void()> m_dismiss;
};

} // namespace cardora
