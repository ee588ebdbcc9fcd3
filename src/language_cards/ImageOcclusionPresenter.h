#pragma once

#include <QString>

#include <optional>

namespace cardora {

// What the occlusion road shows in the card editor. The shell implements it
// over the overlay; an editor without a view model ignores the state but
// is still dismissed.
class ImageOcclusionPresenter {
public:
    virtual ~ImageOcclusionPresenter();

    // The editor's progress and message (nothing clears it).
    virtual void showImageOcclusionState(bool isGenerating, std::optional<QString> error) = 0;
    // Hides the editor at once, without the delay of an ordinary save.
    virtual void dismissOverlay() = 0;
};

} // namespace cardora
