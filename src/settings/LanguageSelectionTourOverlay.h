#pragma once

#include "settings/DeckConfigTourOverlay.h"

namespace cardora {

// The target language: the card stands above the language section.
class LanguageSelectionTourOverlay : public DeckConfigTourOverlay {
    Q_OBJECT
public:
    static Spec tourSpec();
    LanguageSelectionTourOverlay(OnboardingState& state, std::function<void()> onNext, QWidget* parent);
};

} // namespace cardora
