/*
 * Describes the createSampleCard step as one fixed Spec and hands it to DeckConfigTourOverlay,
 * adding no behaviour of its own.
 */
#include "settings/SampleCardsTourOverlay.h"

namespace cardora {

DeckConfigTourOverlay::Spec SampleCardsTourOverlay::tourSpec()
{
    // The values are matched to the Spec's fields by position. Neighbouring texts share a type, so
    // swapping two would still compile and show them in the wrong places.
    return Spec{
        DeckConfigStep::createSampleCard,
        QStringLiteral("sample-cards-section-global"),
        QStringLiteral("square.and.pencil"),
        QStringLiteral("Create Sample Cards"),
        QStringLiteral("Click 'Add Card' to create 1-2 sample flashcards manually. This shows the AI exactly what you want your cards to look like. You can also click 'Pick Example Cards' to select existing cards from your deck as examples."),
        QStringLiteral("Create at least one sample card, then click 'Got it' to continue."),
        false,
        220,
        300,
        false,
        true,
    };
}

SampleCardsTourOverlay::SampleCardsTourOverlay(OnboardingState& state, std::function<void()> onNext, QWidget* parent)
    : DeckConfigTourOverlay(tourSpec(), state, std::move(onNext), parent)
{
}

} // namespace cardora
