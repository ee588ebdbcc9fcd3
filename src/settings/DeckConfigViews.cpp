/*
 * Fills the two factory slots of SettingsEmbeddedViews, so the host can make a deck editor or card
 * picker from a request. Each call builds a new widget and hands it the request's data and
 * callbacks.
 */
#include "settings/DeckConfigViews.h"

#include "deck_config/DeckConfigDetailView.h"
#include "deck_config/PickExampleCardsModal.h"
#include "settings/SettingsEmbeddedViews.h"

namespace cardora {

void addDeckConfigViews(SettingsEmbeddedViews& views, OnboardingState& onboarding, PreferencesManager& preferences,
                        AnkiConnectService& anki)
{
    // The services are captured by reference. No parent is passed on, so the caller has to take
    // over the widget.
    views.makeDeckEditor = [&onboarding, &preferences](const DeckEditorRequest& r) -> QWidget* {
        return new DeckConfigDetailView(r.deckName, r.configuration,
                                        {r.onSave, r.onCancel, r.onClose, r.onShowCardPicker, r.onConfigurationChange},
                                        onboarding, preferences, r.coordinateSpace);
    };
    views.makeCardPicker = [&anki](const CardPickerRequest& r) -> QWidget* {
        // The deck's picked cards come along, so a ticked note that is not
        // loaded keeps its card.
        return new PickExampleCardsModal(r.deckName, r.initiallySelectedIds, r.existingManualCardCount,
                                         r.existingSampleCards, {r.onSelectionChange, r.onSave, r.onClose}, anki);
    };
}

} // namespace cardora
