/*
 * Supplies the fixed wording, target section and layout values of the addPrompt step; display and
 * flow are left to DeckConfigTourOverlay, which receives them through the constructor.
 */
#include "settings/FullWindowTourOverlay.h"

namespace cardora {

DeckConfigTourOverlay::Spec FullWindowTourOverlay::tourSpec()
{
    // The text speaks of the box 'above', so it fits only while the card stands below the prompt
    // section.
    return Spec{
        DeckConfigStep::addPrompt,
        QStringLiteral("prompt-section-global"),
        QStringLiteral("text.alignleft"),
        QStringLiteral("Add Custom Prompt"),
        QStringLiteral("Type in the 'Deck Prompt' box above to teach the AI your flashcard style. For example: 'Create concise cards with definitions' or 'Focus on practical examples'."),
        QStringLiteral("Click 'Got it' when you're done typing your prompt."),
        true,
        180,
        530,
        false,
        true,
    };
}

FullWindowTourOverlay::FullWindowTourOverlay(OnboardingState& state, std::function<void()> onNext, QWidget* parent)
    : DeckConfigTourOverlay(tourSpec(), state, std::move(onNext), parent)
{
}

} // namespace cardora
