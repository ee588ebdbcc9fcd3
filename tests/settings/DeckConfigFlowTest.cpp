/*
 * Follows a deck's configuration from the stored file through the settings model to the editor and
 * the card picker, and back. Edits and picks change the model's table in memory, while
 * saveDeckConfiguration also writes the file, so several tests check that no file has appeared.
 * EditorLog puts blank widgets in place of the editor and the picker and records the requests they
 * are made from; tests then call the callbacks in those requests as the real widgets would. One
 * test hosts the real editor to see picks arrive in it.
 */
#include "SettingsTestCase.h"
#include "TestRegistry.h"

#include "deck_config/DeckConfigDetailView.h"

#include "SettingsFixture.h"

#include "controls/Animations.h"
#include "controls/Symbols.h"
#include "settings/SettingsModalLayer.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>

using namespace cardora;

namespace {

// The note id separates the two kinds of sample card: without one the card counts as made by hand,
// with one it was picked from a note. The answer is derived from the question, so "hand 1" gets
// "hand 1 answer".
SampleCard card(const QString& question, std::optional<qint64> noteId = std::nullopt)
{
    SampleCard result;
    result.question = question;
    result.answer = question + QStringLiteral(" answer");
    result.noteId = noteId;
    return result;
}

// Stores which id each current deck name has. The cache is written whole, with everything but the
// ids at its default, so it replaces what the file held before.
void writeCache(PreferencesManager& preferences, const QMap<QString, qint64>& ids)
{
    PreferencesManager::CacheData cache;
    cache.deckNameToIdCache = ids;
    QVERIFY(preferences.save(cache, preferences.cacheFileURL()));
}

// The editors the window hosts, recorded as they are made.
struct EditorLog {
    // Each entry stands for one editor that was made, so the size of the list tells whether the
    // open editor was kept or built again.
    QList<DeckEditorRequest> editors;
    QList<CardPickerRequest> pickers;

    // The factories capture this log by its address, so it has to outlive every view built from
    // them; tests declare it before the view.
    SettingsEmbeddedViews views()
    {
        SettingsEmbeddedViews views = test::plainEmbeddedViews();
        views.makeDeckEditor = [this](const DeckEditorRequest& request) {
            editors << request;
            return new QWidget;
        };
        views.makeCardPicker = [this](const CardPickerRequest& request) {
            pickers << request;
            return new QWidget;
        };
        return views;
    }
};

} // namespace

class DeckConfigFlowTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    // Deck 11 was stored as "Old Name" but is cached as "New Name", so it moves to that key. Deck
    // 12 has no cache entry and keeps its stored name. "Biology" exists both under id 13 and as an
    // entry by name, and the one with the id wins. "History" exists by name only and is still
    // listed.
    void reloadFollowsTheIdCache()
    {
        test::SettingsFixture f;
        DeckConfigurationStore store;
        DeckConfiguration renamed(QStringLiteral("Old Name"));
        renamed.deckId = 11;
        renamed.prompt = QStringLiteral("renamed");
        DeckConfiguration uncached(QStringLiteral("Not Cached"));
        uncached.deckId = 12;
        DeckConfiguration shadowedById(QStringLiteral("Biology"));
        shadowedById.deckId = 13;
        shadowedById.prompt = QStringLiteral("by id");
        store.configurationsById = {{11, renamed}, {12, uncached}, {13, shadowedById}};
        DeckConfiguration legacy(QStringLiteral("Biology"));
        legacy.prompt = QStringLiteral("legacy");
        DeckConfiguration legacyOnly(QStringLiteral("History"));
        store.legacyByName = QMap<QString, DeckConfiguration>{{QStringLiteral("Biology"), legacy},
                                                              {QStringLiteral("History"), legacyOnly}};
        QVERIFY(f.preferences.setDeckConfigurations(store));
        writeCache(f.preferences, {{QStringLiteral("New Name"), 11}, {QStringLiteral("Biology"), 13}});
        // The bytes are taken before the reload, so that the comparison at the end would show even
        // a rewrite that keeps the meaning but changes the text.
        const QByteArray before = [&] {
            QFile file(f.preferences.deckConfigurationsFileURL());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        f.model.reloadDeckConfigurations();
        const DeckConfigurationTable table = f.model.deckConfigurations();
        // Four decks from five stored entries, since both "Biology" entries share one key. The old
        // name of deck 11 is gone.
        QCOMPARE(table.keys(), (QStringList{QStringLiteral("Biology"), QStringLiteral("History"),
                                            QStringLiteral("New Name"), QStringLiteral("Not Cached")}));
        // The name inside the configuration has to change along with its key, or a later save
        // would use the old one.
        QCOMPARE(table.value(QStringLiteral("New Name")).deckName, QStringLiteral("New Name"));
        QCOMPARE(table.value(QStringLiteral("New Name")).prompt, QStringLiteral("renamed"));
        QCOMPARE(table.value(QStringLiteral("Biology")).prompt, QStringLiteral("by id"));
        // Nothing is written back.
        QFile file(f.preferences.deckConfigurationsFileURL());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void editorStartsFromTheEntryOrDefaults()
    {
        test::SettingsFixture f;
        // The deck has no entry, so the model makes one up from the defaults and fills in only the
        // name.
        const DeckConfiguration fresh = f.model.configurationForEditor(QStringLiteral("A::B"));
        QCOMPARE(fresh.deckName, QStringLiteral("A::B"));
        QVERIFY(!fresh.deckId);
        QVERIFY(fresh.prompt.isEmpty());
        QCOMPARE(fresh.preferredGender, std::optional<QString>(QStringLiteral("m")));
        QVERIFY(fresh.useRecentCards);
        QVERIFY(!fresh.targetLanguage);
        QVERIFY(!fresh.sampleNoteIds);
        QCOMPARE(f.model.deckEditorIdentity(QStringLiteral("A::B")), QStringLiteral("A::B-0"));
        // Opening the editor must not create the file: a deck that was only looked at stays
        // unconfigured on disk.
        QVERIFY(!QFile::exists(f.preferences.deckConfigurationsFileURL()));
    }

    void saveStoresClosesAndEndsTheTour_data()
    {
        QTest::addColumn<bool>("inTour");
        QTest::newRow("outside the tour") << false;
        QTest::newRow("guided configuration") << true;
    }
    void saveStoresClosesAndEndsTheTour()
    {
        QFETCH(bool, inTour);
        test::SettingsFixture f;
        if (inTour) {
            f.onboarding.startGuidedDeckConfig();
            // The tour is moved to its save step, the point at which storing a configuration
            // completes it.
            f.onboarding.setCurrentDeckConfigStep(DeckConfigStep::saveConfig);
        }
        // Makes Math the deck being edited, so that the save has an open editor to close.
        f.model.selectDeckForConfiguration(QStringLiteral("Math"));
        DeckConfiguration math = f.model.configurationForEditor(QStringLiteral("Math"));
        math.prompt = QStringLiteral("Show the steps");
        f.model.saveDeckConfiguration(math, QStringLiteral("Math"));
        QVERIFY(!f.model.selectedDeckForConfig());
        QCOMPARE(f.model.savedMessage(), QStringLiteral("Configuration saved for Math"));
        QVERIFY(f.model.showingSaved());
        // Read once from the preferences and once from the model's table, as the save has to
        // update both.
        QCOMPARE(f.preferences.getDeckConfiguration(QStringLiteral("Math"))->prompt, QStringLiteral("Show the steps"));
        QCOMPARE(f.model.deckConfigurations().value(QStringLiteral("Math")).prompt, QStringLiteral("Show the steps"));
        QVERIFY(!f.onboarding.isInGuidedDeckConfig());
        // A save outside the tour must not mark the tour as completed, so the expected value is
        // the row's own flag.
        QCOMPARE(f.onboarding.hasCompletedDeckConfig(), inTour);
    }

    // A configuration whose file could not be written is not reported as
    // saved, and the editor stays open with the user's work.
    void failedWriteKeepsTheEditorOpen()
    {
        test::SettingsFixture f;
        // A folder where the file should be: no one can write it, root included.
        QVERIFY(QDir().mkpath(f.preferences.deckConfigurationsFileURL()));
        f.onboarding.startGuidedDeckConfig();
        f.onboarding.setCurrentDeckConfigStep(DeckConfigStep::saveConfig);
        f.model.selectDeckForConfiguration(QStringLiteral("Math"));
        DeckConfiguration math = f.model.configurationForEditor(QStringLiteral("Math"));
        math.prompt = QStringLiteral("Show the steps");
        f.model.saveDeckConfiguration(math, QStringLiteral("Math"));
        // The selected deck is what keeps the editor open, so it must survive the failure.
        QCOMPARE(f.model.selectedDeckForConfig(), QStringLiteral("Math"));
        QVERIFY(f.model.savedMessage().startsWith(QStringLiteral("Error")));
        QVERIFY(f.model.savedMessage().contains(QStringLiteral("Math")));
        QVERIFY(f.model.showingSaved());
        // The tour goes on as well: nothing was stored, so its step is not done.
        QVERIFY(f.onboarding.isInGuidedDeckConfig());
    }

    // The notice is drawn over the whole window, above the open editor.
    void noticeStandsAboveTheEditor()
    {
        test::SettingsFixture f;
        // A folder in the file's place makes the save below fail, which brings up the notice with
        // the editor still open.
        QVERIFY(QDir().mkpath(f.preferences.deckConfigurationsFileURL()));
        f.model.setSelectedCategory(SettingsCategory::deckConfiguration);
        f.view.resize(900, 800);
        f.view.show();
        f.model.selectDeckForConfiguration(QStringLiteral("Math"));
        f.model.saveDeckConfiguration(f.model.configurationForEditor(QStringLiteral("Math")), QStringLiteral("Math"));
        QWidget* toast = f.view.findChild<QWidget*>(QStringLiteral("savedToast"));
        QVERIFY(toast->isVisible());
        QVERIFY(f.view.deckEditorLayer()->isVisible());
        const QObjectList layers = f.view.children();
        // Qt paints sibling widgets in the order of the parent's child list, so the higher index
        // means that the notice is drawn on top.
        QVERIFY(layers.indexOf(toast) > layers.indexOf(f.view.deckEditorLayer()));
        QVERIFY(f.view.rect().contains(toast->geometry()));
        QVERIFY(toast->findChild<QLabel*>(QStringLiteral("savedToastText"))->text().startsWith(QStringLiteral("Error")));
        QCOMPARE(toast->findChild<SymbolLabel*>(QStringLiteral("savedToastSymbol"))->symbol(),
                 QStringLiteral("xmark.circle.fill"));
    }

    // The tick or the cross follows the outcome, not the deck's name.
    void aDeckNamedLikeAnErrorIsSavedWithATick()
    {
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::deckConfiguration);
        f.view.resize(900, 800);
        f.view.show();
        const QString deck = QStringLiteral("Error Analysis");
        f.model.selectDeckForConfiguration(deck);
        // The defaults are enough here: only the outcome and the deck's name matter, and the name
        // contains the word "Error".
        f.model.saveDeckConfiguration(f.model.configurationForEditor(deck), deck);
        QCOMPARE(f.model.savedMessage(), QStringLiteral("Configuration saved for Error Analysis"));
        QWidget* toast = f.view.findChild<QWidget*>(QStringLiteral("savedToast"));
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->findChild<SymbolLabel*>(QStringLiteral("savedToastSymbol"))->symbol(),
                 QStringLiteral("checkmark.circle.fill"));
    }

    void cancelWritesNothing()
    {
        test::SettingsFixture f;
        f.model.selectDeckForConfiguration(QStringLiteral("Math"));
        DeckConfiguration math = f.model.configurationForEditor(QStringLiteral("Math"));
        math.prompt = QStringLiteral("typed");
        // Does what the editor does while the user types: the change goes to the model's table at
        // once, but not to the file.
        f.model.applyConfigurationChange(math, QStringLiteral("Math"));
        f.model.closeDeckEditor();
        QVERIFY(!f.model.selectedDeckForConfig());
        QVERIFY(!QFile::exists(f.preferences.deckConfigurationsFileURL()));
        // Closing does not roll the table back. The typed text stays in memory while nothing is on
        // disk.
        QCOMPARE(f.model.deckConfigurations().value(QStringLiteral("Math")).prompt, QStringLiteral("typed"));
    }

    void pickedCardsFollowTheHandMadeOnes()
    {
        test::SettingsFixture f;
        DeckConfiguration math(QStringLiteral("Math"));
        // The pick stands between two cards made by hand, so the test also shows that the order of
        // the remaining cards is kept when it goes.
        math.sampleCards = {card(QStringLiteral("hand 1")), card(QStringLiteral("old pick"), 5),
                            card(QStringLiteral("hand 2"))};
        QCOMPARE(SettingsViewModel::manualSampleCardCount(math), 2);

        // Without a configuration for the picker nothing changes; saving still closes it.
        f.model.setShowingCardPicker(true);
        // No picker was opened for a deck, so the model has no configuration to put the picks into
        // and drops them.
        f.model.savePickedExamples({11}, {card(QStringLiteral("x"), 11)});
        QVERIFY(!f.model.showingCardPicker());
        QVERIFY(f.model.deckConfigurations().isEmpty());

        f.model.openCardPicker(math, QStringLiteral("Math"));
        QVERIFY(f.model.showingCardPicker());
        // The new picks replace the old ones and follow the cards made by hand. Note 5 is not
        // among the ids 11 and 12, so "old pick" goes, which leaves "hand 1", "hand 2", "pick 11"
        // and "pick 12".
        f.model.applyPickedExamples({11, 12}, {card(QStringLiteral("pick 11"), 11), card(QStringLiteral("pick 12"), 12)});
        const DeckConfiguration result = f.model.deckConfigurations().value(QStringLiteral("Math"));
        QStringList questions;
        for (const SampleCard& sample : result.sampleCards)
            questions << sample.question;
        QCOMPARE(questions, (QStringList{"hand 1", "hand 2", "pick 11", "pick 12"}));
        QCOMPARE(result.sampleNoteIds, std::optional<QList<qint64>>(QList<qint64>{11, 12}));
        // The copy kept for the picker must match the table, or the next pick would start from
        // outdated cards.
        QCOMPARE(f.model.cardPickerConfiguration(), std::optional<DeckConfiguration>(result));
        QVERIFY(!QFile::exists(f.preferences.deckConfigurationsFileURL()));

        f.model.closeCardPicker();
        QVERIFY(!f.model.showingCardPicker());
        // Closing hides the picker but keeps the configuration it worked on.
        QVERIFY(f.model.cardPickerConfiguration());
    }

    void editsReachAnOpenPickerOfTheSameDeck()
    {
        test::SettingsFixture f;
        DeckConfiguration math(QStringLiteral("Math"));
        f.model.openCardPicker(math, QStringLiteral("Math"));
        math.prompt = QStringLiteral("edited");
        // The picker holds a copy of its own. Without this update its next pick would be applied
        // to the old prompt and undo the edit.
        f.model.applyConfigurationChange(math, QStringLiteral("Math"));
        QCOMPARE(f.model.cardPickerConfiguration()->prompt, QStringLiteral("edited"));
        DeckConfiguration other(QStringLiteral("Other"));
        // An edit of another deck must leave the picker's copy alone, or the picks would end up in
        // the wrong deck.
        f.model.applyConfigurationChange(other, QStringLiteral("Other"));
        QCOMPARE(f.model.cardPickerConfiguration()->deckName, QStringLiteral("Math"));
    }

    // The open editor stays while notes are picked, whatever the count:
    // making it afresh would drop what the user typed and take the focus
    // from the picker (the picks reach it in place, DeckConfigHostTest).
    void editorStaysWhileNotesArePicked()
    {
        test::SettingsFixture f;
        EditorLog log;
        SettingsView view(f.model, log.views(), {});
        view.resize(900, 800);
        f.model.selectDeckForConfiguration(QStringLiteral("Math"));
        QCOMPARE(log.editors.size(), 1);
        QCOMPARE(log.editors.first().deckName, QStringLiteral("Math"));
        QCOMPARE(log.editors.first().coordinateSpace, &view);
        QCOMPARE(view.deckEditorLayer()->contentGeometry().size(), QSize(600, 500));

        // Plays the part of the editor's button that opens the picker; the blank widget has none.
        log.editors.first().onShowCardPicker(log.editors.first().configuration);
        QCOMPARE(log.pickers.size(), 1);
        QCOMPARE(view.cardPickerLayer()->contentGeometry().size(), QSize(700, 520));
        log.pickers.first().onSelectionChange({11}, {card(QStringLiteral("pick"), 11)});
        // The number of sample cards went from none to one, and the editor was still not built
        // again.
        QCOMPARE(log.editors.size(), 1);
        QCOMPARE(f.model.cardPickerConfiguration()->sampleCards.size(), 1);
        // Here the number of cards stays the same while note 12 takes the place of note 11.
        log.pickers.first().onSelectionChange({12}, {card(QStringLiteral("other"), 12)});
        QCOMPARE(log.editors.size(), 1);
        log.pickers.first().onSave({12}, {card(QStringLiteral("other"), 12)});
        // Saving takes away the picker's layer alone; the editor below it stays for the user to go
        // on.
        QVERIFY(!view.cardPickerLayer());
        QVERIFY(view.deckEditorLayer());

        // A click on the dimmed backdrop cancels; one on the editor does not.
        view.show();
        QTest::mouseClick(view.deckEditorLayer(), Qt::LeftButton, {}, view.deckEditorLayer()->contentGeometry().center());
        QVERIFY(f.model.selectedDeckForConfig());
        // The view is 900 wide and the editor 600, so a point at x = 20 falls on the backdrop
        // beside a centred editor.
        QTest::mouseClick(view.deckEditorLayer(), Qt::LeftButton, {}, QPoint(20, 400));
        QVERIFY(!f.model.selectedDeckForConfig());
        QVERIFY(!view.deckEditorLayer());
    }

    // A pick that swaps notes keeps the card count; the open editor must
    // still hold the new cards, and a ticked note the picker never loaded
    // keeps the card it had.
    void theOpenEditorTakesEveryPick()
    {
        test::SettingsFixture f;
        DeckConfiguration math(QStringLiteral("Math"));
        math.sampleCards = {card(QStringLiteral("hand")), card(QStringLiteral("kept pick"), 5)};
        math.sampleNoteIds = QList<qint64>{5};
        // Stored first, so that selecting the deck opens the editor with these cards and not with
        // the defaults.
        f.model.saveDeckConfiguration(math, QStringLiteral("Math"));
        QList<CardPickerRequest> pickers;
        // Becomes null if the editor is deleted, which would show below when its cards are read.
        QPointer<DeckConfigDetailView> editor;
        SettingsEmbeddedViews views = test::plainEmbeddedViews();
        views.makeDeckEditor = [&f, &editor](const DeckEditorRequest& r) -> QWidget* {
            // The real editor this time, wired to the callbacks of the request, since the test
            // reads the cards the editor itself holds.
            editor = new DeckConfigDetailView(r.deckName, r.configuration,
                                              {r.onSave, r.onCancel, r.onClose, r.onShowCardPicker,
                                               r.onConfigurationChange},
                                              f.onboarding, f.preferences, r.coordinateSpace);
            return editor;
        };
        views.makeCardPicker = [&pickers](const CardPickerRequest& r) {
            pickers << r;
            return new QWidget;
        };
        SettingsView view(f.model, views, {});
        view.resize(900, 800);
        f.model.selectDeckForConfiguration(QStringLiteral("Math"));
        QVERIFY(editor);
        // Starts the picker from what the editor holds now, so unsaved edits would be included.
        f.model.openCardPicker(editor->viewModel().configuration(), QStringLiteral("Math"));
        QCOMPARE(pickers.size(), 1);
        QCOMPARE(pickers.first().existingSampleCards.size(), 2);

        // Note 5 is ticked but not loaded: no card came for it.
        pickers.first().onSelectionChange({5, 12}, {card(QStringLiteral("new pick"), 12)});
        QStringList questions;
        for (const SampleCard& sample : editor->viewModel().configuration().sampleCards)
            questions << sample.question;
        QCOMPARE(questions, (QStringList{"hand", "new pick", "kept pick"}));

        // Same count, other note.
        pickers.first().onSave({5, 13}, {card(QStringLiteral("swapped pick"), 13)});
        questions.clear();
        QVERIFY(editor);
        for (const SampleCard& sample : editor->viewModel().configuration().sampleCards)
            questions << sample.question;
        QCOMPARE(questions, (QStringList{"hand", "swapped pick", "kept pick"}));
    }

    void editorCallbacksOutliveTheModel()
    {
        test::SettingsFixture f;
        EditorLog log;
        // A model of its own on the heap, so that the test decides when it dies; the fixture's
        // model lives on until the end.
        auto* model = new SettingsViewModel(f.service, f.anki, f.preferences, f.onboarding, f.pasteboard, f.urlOpener);
        {
            // The inner scope destroys the view before the model it refers to, while the log
            // outside keeps the request.
            SettingsView view(*model, log.views(), {});
            model->selectDeckForConfiguration(QStringLiteral("Math"));
        }
        delete model;
        const DeckEditorRequest request = log.editors.first();
        // The callbacks are run with both the view and the model gone, so each has to notice that
        // and do nothing instead of using a deleted object.
        request.onSave(request.configuration);
        request.onConfigurationChange(request.configuration);
        request.onShowCardPicker(request.configuration);
        request.onCancel();
        request.onClose();
        // The call to onSave came too late to have a model, so it must not have written a
        // configuration either.
        QVERIFY(!QFile::exists(f.preferences.deckConfigurationsFileURL()));
    }
};

CARDORA_TEST(DeckConfigFlowTest)
#include "DeckConfigFlowTest.moc"
