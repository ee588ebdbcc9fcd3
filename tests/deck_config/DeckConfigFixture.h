/*
 * Supplies sample cards and a ready-wired editor for the deck configuration tests. EditorFixture
 * holds the state an editor works on and records each callback, both by name in calls and, where
 * one is passed, with its configuration. Call open() before model(), because there is no view
 * until then.
 */
#pragma once

#include "model/ModelFixture.h"

#include "deck_config/DeckConfigDetailView.h"
#include "model/DeckConfiguration.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"

#include <QList>
#include <QStringList>

#include <memory>

namespace cardora::test {

// Leaving noteId unset is what marks a card as typed by hand.
inline SampleCard typedCard(const QString& question, const QString& answer = {})
{
    SampleCard card;
    card.question = question;
    card.answer = answer;
    return card;
}

// Without a question the text is made from the id, so pickedCard(11) reads "note 11".
inline SampleCard pickedCard(qint64 noteId, const QString& question = {})
{
    SampleCard card;
    card.question = question.isEmpty() ? QStringLiteral("note %1").arg(noteId) : question;
    card.noteId = noteId;
    return card;
}

// An editor over fresh data folders, wired to a host that records every
// callback and, like the settings window, stores the configuration on save.
struct EditorFixture {
    // Order matters: preferences is initialised from files, and view comes last so that it is
    // destroyed before the state it refers to.
    ModelFixture files;
    PreferencesManager& preferences = files.startEmpty();
    OnboardingState onboarding;
    QStringList calls;
    QList<DeckConfiguration> saved;
    QList<DeckConfiguration> changes;
    QList<DeckConfiguration> pickerRequests;
    std::unique_ptr<DeckConfigDetailView> view;

    DeckConfigDetailView& open(const QString& deckName, const DeckConfiguration& configuration)
    {
        DeckConfigDetailViewModel::Callbacks callbacks;
        // The callbacks capture this, so the fixture must stay where it was built.
        callbacks.onSave = [this](const DeckConfiguration& c) {
            calls << QStringLiteral("save");
            saved << c;
            preferences.saveDeckConfiguration(c);
        };
        callbacks.onCancel = [this] { calls << QStringLiteral("cancel"); };
        callbacks.onClose = [this] { calls << QStringLiteral("close"); };
        callbacks.onShowCardPicker = [this](const DeckConfiguration& c) {
            calls << QStringLiteral("picker");
            pickerRequests << c;
        };
        callbacks.onConfigurationChange = [this](const DeckConfiguration& c) {
            calls << QStringLiteral("change");
            changes << c;
        };
        // Opening again replaces the view and ends earlier references to it, while the recorded
        // lists carry on.
        view = std::make_unique<DeckConfigDetailView>(deckName, configuration, callbacks, onboarding, preferences);
        view->resize(DeckConfigDetailView::panelSize);
        return *view;
    }

    DeckConfigDetailViewModel& model() { return view->viewModel(); }

    // The deck-id cache as a deck list from Anki leaves it.
    void cacheDeckIds(const QMap<QString, qint64>& ids) { preferences.updateDeckNameToIdCache(ids); }
};

} // namespace cardora::test
