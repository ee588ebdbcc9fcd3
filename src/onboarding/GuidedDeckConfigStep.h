#pragma once

#include "controls/Binding.h"
#include "model/DeckConfiguration.h"

#include <QWidget>

#include <optional>

namespace cardora {

class OnboardingViewModel;

// The walkthrough's second part: it announces the guided deck configuration
// that runs in the settings window. It shows and changes nothing else; the
// two bindings are only carried.
class GuidedDeckConfigStep : public QWidget {
    Q_OBJECT
public:
    GuidedDeckConfigStep(OnboardingViewModel& viewModel, Binding<std::optional<QString>> selectedDeckForConfig,
                         Binding<std::optional<DeckConfiguration>> deckConfiguration, QWidget* parent = nullptr);

private:
    Binding<std::optional<QString>> m_selectedDeckForConfig;
    Binding<std::optional<DeckConfiguration>> m_deckConfiguration;
};

} // namespace cardora
