#pragma once

#include "settings/DeckConfigTourOverlay.h"

namespace cardora {

// The sample cards: the card stands above their section.
class SampleCardsTourOverlay : public DeckConfigTourOverlay {
    Q_OBJECT
public:
    static Spec tourSpec();
    SampleCardsTourOverlay(OnboardingState& state, std::function<void()> onNext, QWidget* parent);
};

} // namespace cardora
