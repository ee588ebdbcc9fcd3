/*
 * Describes the closing saveConfig step for DeckConfigTourOverlay, which gets it through the
 * constructor.
 */
#include "settings/SaveConfigTourOverlay.h"

namespace cardora {

DeckConfigTourOverlay::Spec SaveConfigTourOverlay::tourSpec()
{
    // The last two flags are the reverse of those in the prompt, language and sample card steps.
    // Those texts ask for a 'Got it' click, while this one sends the user to the save button.
    return Spec{
        DeckConfigStep::saveConfig,
        QStringLiteral("save-button-global"),
        QStringLiteral("checkmark.circle.fill"),
        QStringLiteral("All Set!"),
        QStringLiteral("Perfect! You've set up your deck configuration. Click 'Save Configuration' below to finish and apply these settings. The AI will use them when generating cards for this deck."),
        QStringLiteral("Click the 'Save Configuration' button to complete the tutorial!"),
        false,
        220,
        320,
        true,
        false,
    };
}

SaveConfigTourOverlay::SaveConfigTourOverlay(OnboardingState& state, std::function<void()> onNext, QWidget* parent)
    : DeckConfigTourOverlay(tourSpec(), state, std::move(onNext), parent)
{
}

} // namespace cardora
