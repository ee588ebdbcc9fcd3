#pragma once

#include "settings/DeckConfigTourOverlay.h"

namespace cardora {

// The recent-cards switch: the card stands above its section.
class AutoIncludeTourOverlay : public DeckConfigTourOverlay {
    Q_OBJECT
public:
    static Spec tourSpec();
    AutoIncludeTourOverlay(OnboardingState& state, std::function<void()> onNext, QWidget* parent);
};

} // namespace cardora
