#pragma once

#include "controls/Binding.h"
#include "model/DeckConfiguration.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace cardora {

class OnboardingState;
class OnboardingViewModel;

// The onboarding's walkthrough step: shows the part the view model's
// currentWalkthroughPart names (0 text capture, 1 deck configuration, any
// other value nothing). A part that comes back is built afresh.
class GuidedWalkthroughContainer : public QWidget {
    Q_OBJECT
public:
    static inline const QString sampleText = QStringLiteral(
        "The hippocampus transforms short-term memories into durable knowledge by replaying them while you sleep.");

    GuidedWalkthroughContainer(OnboardingViewModel& viewModel, Binding<std::optional<QString>> selectedDeckForConfig,
                               Binding<std::optional<DeckConfiguration>> deckConfiguration, OnboardingState& state,
                               QWidget* parent = nullptr);

    // The part on screen: nothing, or a GuidedTextCaptureStep or GuidedDeckConfigStep.
    QWidget* currentPart() const { return m_part; }

private:
    void showPart(int part);

    QPointer<OnboardingViewModel> m_viewModel;
    Binding<std::optional<QString>> m_selectedDeckForConfig;
    Binding<std::optional<DeckConfiguration>> m_deckConfiguration;
    OnboardingState& m_state;
    QPointer<QWidget> m_part;
    int m_shownPart = -1;
};

} // namespace cardora
