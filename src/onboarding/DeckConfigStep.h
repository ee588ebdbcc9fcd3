#pragma once

namespace cardora {

// The steps of the guided deck configuration, in the tour's order.
enum class DeckConfigStep {
    selectDeck,         // pick a deck and press its Configure button
    addPrompt,          // write a prompt for the deck
    selectLanguage,     // choose the deck's target language
    explainAutoInclude, // read about the recent cards sent along
    createSampleCard,   // add a sample card
    saveConfig,         // save the configuration
};

} // namespace cardora
