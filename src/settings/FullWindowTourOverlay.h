#pragma once

#include "settings/DeckConfigTourOverlay.h"

namespace cardora {

// The deck prompt: the card stands below the prompt section, its arrow pointing up.
class FullWindowTourOverlay : public DeckConfigTourOverlay {
    Q_OBJECT
public:
    static Spec tourSpec();
    FullWindowTourOverlay(OnboardingState& state, std::function<void()> onNext, QWidget* parent);
};

} // namespace cardora
