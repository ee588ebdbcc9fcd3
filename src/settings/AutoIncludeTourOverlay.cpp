/*
 * Supplies the fixed texts, symbol and placement values of one tour step and leaves layout,
 * painting and events to DeckConfigTourOverlay.
 */
#include "settings/AutoIncludeTourOverlay.h"

namespace cardora {

DeckConfigTourOverlay::Spec AutoIncludeTourOverlay::tourSpec()
{
    // Values follow the order of Spec's fields: card above the target, centred 200 from its top,
    // or 200 from the window's top without a frame.
    return Spec{
        DeckConfigStep::explainAutoInclude,
        QStringLiteral("auto-include-section-global"),
        QStringLiteral("square.stack.3d.forward.dottedline"),
        QStringLiteral("Auto-Include Recent Cards"),
        QStringLiteral("This toggle automatically includes your 5 most recent cards from this deck in the AI context. It combines with manual sample cards to give the AI up to 10 examples when creating new flashcards."),
        QStringLiteral("Turn the toggle on or off as you prefer, then click 'Got it' to continue."),
        false,
        200,
        200,
        false,
        true,
    };
}

AutoIncludeTourOverlay::AutoIncludeTourOverlay(OnboardingState& state, std::function<void()> onNext, QWidget* parent)
    : DeckConfigTourOverlay(tourSpec(), state, std::move(onNext), parent)
{
}

} // namespace cardora
