#pragma once

#include "settings/DeckConfigTourOverlay.h"

namespace cardora {

// The last step: no button; saving the configuration ends the tour.
class SaveConfigTourOverlay : public DeckConfigTourOverlay {
    Q_OBJECT
public:
    static Spec tourSpec();
    SaveConfigTourOverlay(OnboardingState& state, std::function<void()> onNext, QWidget* parent);
};

} // namespace cardora
