/*
 * Describes the selectLanguage step as one fixed Spec and passes it to DeckConfigTourOverlay
 * together with the onboarding state and the callback.
 */
#include "settings/LanguageSelectionTourOverlay.h"

namespace cardora {

DeckConfigTourOverlay::Spec LanguageSelectionTourOverlay::tourSpec()
{
    return Spec{
        DeckConfigStep::selectLanguage,
        QStringLiteral("language-section-global"),
        QStringLiteral("globe"),
        QStringLiteral("Select Target Language"),
        QStringLiteral("If this is a language learning deck, select the language you're studying. This helps the AI generate better language cards. For general study decks (like math, history, etc.), leave it as 'None'."),
        QStringLiteral("Make your selection, then click 'Got it' to continue."),
        false,
        200,
        250,
        false,
        true,
    };
}

// tourSpec() is static, so it can be called here before the base object exists. The callback is
// moved on, which leaves the parameter unusable in the body.
LanguageSelectionTourOverlay::LanguageSelectionTourOverlay(OnboardingState& state, std::function<void()> onNext, QWidget* parent)
    : DeckConfigTourOverlay(tourSpec(), state, std::move(onNext), parent)
{
}

} // namespace cardora
