/*
 * Drives OverlayEditorState and its OverlayViewModel without a window and checks what a choice, a
 * Tab or a save leaves behind. A test prepares an OverlayFixture first and builds the editor
 * second, because the editor takes its deck, card type and switches from the preferences while it
 * is constructed. Calls then go into the state, and results are read from the view model, the
 * stored preferences and the call lists of the fixture's fakes. Answers that come later are
 * awaited with a time limit, held back by closing a fake's gate, or, for timed actions, collected
 * and run by hand.
 */
#include "EncodedImages.h"
#include "OverlayFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "anki/AnkiConnectError.h"
#include "overlay/OverlayEditorState.h"
#include "platform/HttpClient.h"
#include "overlay/OverlayViewModel.h"

#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QTimer>

#include <exception>

// QTest keeps the values of a data row by their meta type, so an exception can be a column in
// failedSaveKeepsTheMediaAndShowsWhy_data once its pointer type is declared. The macro has to
// stand outside the namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace cardora {

using test::OverlayFixture;
using FocusedField = OverlayEditorState::FocusedField;

namespace {

// One editor of one showing, without widgets.
struct Editor {
    // Declared before the state, which holds a plain pointer to it. Members are destroyed in
    // reverse order, so the state goes first and its pointer does not outlive the view model.
    std::unique_ptr<OverlayViewModel> vm;
    std::unique_ptr<OverlayEditorState> state;
    // The height reports in the order they came, so last() tells how the editor describes itself
    // after the latest change.
    QList<OverlayFrameRules::HeightReport> reports;
};

// Builds the editor the way a showing does: view model from the captured text, then the state on
// top of it with the offered decks. The image occlusion flag stands for the outcome of the check
// and stays fixed for the editor's life. The fixture must outlive the result, since the services
// point into it.
std::unique_ptr<Editor> makeEditor(OverlayFixture& f, const QString& text, const QStringList& decks,
                                   bool imageOcclusion = false)
{
    auto editor = std::make_unique<Editor>();
    editor->vm = std::make_unique<OverlayViewModel>(text, f.preferences);
    editor->state = std::make_unique<OverlayEditorState>(
        editor->vm.get(), decks,
        OverlayEditorState::Services{f.preferences, f.coordinator, f.workflows, &f.onboarding,
                                     [imageOcclusion] { return imageOcclusion; }});
    // The callback keeps a plain pointer to the heap object, which stays put when the unique_ptr
    // is returned; a reference to the local variable would dangle. It is attached after the state
    // is constructed, so reports holds what is sent from then on.
    Editor* raw = editor.get();
    editor->state->onWindowHeightUpdate = [raw](const OverlayFrameRules::HeightReport& r) { raw->reports << r; };
    // A delayed close asks this before it dismisses the overlay. It says yes here so that a saved
    // card closes its showing; successClosesTheShowingThatSavedAfterOneSecond swaps in an answer
    // that changes.
    editor->state->isShown = [] { return true; };
    return editor;
}

// The order matters: without a remembered deck, or with one that is not in the list, the editor
// selects the first entry, so tests that set no deck work on "Default".
const QStringList kDecks{QStringLiteral("Default"), QStringLiteral("German"), QStringLiteral("Chinese")};

// The delays an editor asks for, each action run when the test says.
struct Delays {
    // Milliseconds asked for, at the same index as the matching entry in actions. Comparing the
    // whole list also proves that nothing else was scheduled.
    QList<int> asked;
    QList<std::function<void()>> actions;

    // Takes over the state's scheduling, so no real time passes. The lambda keeps this object's
    // address: do not copy or move a Delays, and schedule nothing through the state once it is
    // gone. Make it before the call whose delays are to be seen, as earlier requests went to the
    // previous scheduler.
    explicit Delays(OverlayEditorState& state)
    {
        state.schedule = [this](int ms, std::function<void()> action) {
            asked.append(ms);
            actions.append(std::move(action));
        };
    }
    // The action stays in the list after it has run, so the indexes of the others do not shift.
    // The index must be below actions.size(); check asked first.
    void run(int index) { actions.at(index)(); }
};

} // namespace

// QTest runs a slot once for each row of the slot with the same name and "_data". The tests make a
// fixture of their own on every run, so preferences and recorded calls do not carry over from one
// row to the next.
class EditorStateTest : public QObject {
    Q_OBJECT
private slots:
    // A remembered deck wins while it is still offered. Otherwise the first offered deck is taken,
    // and with an empty list the name "Default" stands in, even though "German" was remembered.
    void initialDeck_data()
    {
        QTest::addColumn<QString>("lastUsed");
        QTest::addColumn<QStringList>("decks");
        QTest::addColumn<QString>("expected");
        QTest::newRow("remembered") << "German" << kDecks << "German";
        QTest::newRow("not offered") << "Gone" << kDecks << "Default";
        // The list is deliberately not in alphabetical order: "B" is expected because it comes
        // first as given, which a sorted pick of "A" would break.
        QTest::newRow("none") << "" << QStringList{"B", "A"} << "B";
        QTest::newRow("no decks") << "German" << QStringList{} << "Default";
    }
    void initialDeck()
    {
        QFETCH(QString, lastUsed);
        QFETCH(QStringList, decks);
        OverlayFixture f;
        // An empty name leaves the preference unset, which is the state before a deck was ever
        // used, and not the same as storing an empty string.
        if (!lastUsed.isEmpty())
            f.setPreferences([&](auto& p) { p.lastUsedDeck = lastUsed; });
        auto e = makeEditor(f, QStringLiteral("text"), decks);
        QTEST(e->state->selectedDeck(), "expected");
        // Compares the whole call list, so building an editor has to ask the coordinator for
        // exactly one thing: the recent cards of the deck it selected.
        QCOMPARE(f.coordinator.calls, QStringList{QStringLiteral("refreshRecentCards:") + e->state->selectedDeck()});
    }

    // Vocabulary and Grammar need a deck with a non-empty language; Image Occlusion depends on its
    // flag alone. The order is part of the contract: with both, Image Occlusion comes after the
    // three basic types and before Vocabulary. The "ZH" row shows that a language in capitals
    // counts too.
    void offeredCardTypes_data()
    {
        QTest::addColumn<std::optional<QString>>("language");
        QTest::addColumn<bool>("configured");
        QTest::addColumn<bool>("imageOcclusion");
        QTest::addColumn<QStringList>("types");
        const QStringList base{"Basic", "Basic (and reversed)", "Cloze"};
        QTest::newRow("no configuration") << std::optional<QString>() << false << false << base;
        QTest::newRow("no language") << std::optional<QString>() << true << false << base;
        QTest::newRow("empty language") << std::optional<QString>(QString()) << true << false << base;
        QTest::newRow("language") << std::optional<QString>("de") << true << false
                                  << base + QStringList{"Vocabulary", "Grammar"};
        QTest::newRow("occlusion") << std::optional<QString>("ZH") << true << true
                                   << base + QStringList{"Image Occlusion", "Vocabulary", "Grammar"};
    }
    void offeredCardTypes()
    {
        QFETCH(std::optional<QString>, language);
        QFETCH(bool, configured);
        QFETCH(bool, imageOcclusion);
        OverlayFixture f;
        // Without this call the deck has no configuration at all, which differs from a
        // configuration whose language is missing. Both must give the three basic types.
        if (configured)
            f.setDeckLanguage(QStringLiteral("German"), language);
        QTEST(OverlayEditorState::availableCardTypes(f.preferences, imageOcclusion, QStringLiteral("German")), "types");
    }

    // The deck is "Default" with no language set, so a remembered Vocabulary is not on offer.
    // Image Occlusion is lost or kept by the flag, and Cloze is offered everywhere, so it stays.
    void aTypeTheDeckDoesNotOfferBecomesBasicAndIsSaved_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("imageOcclusion");
        QTest::addColumn<QString>("expected");
        QTest::newRow("vocabulary without language") << "Vocabulary" << false << "Basic";
        QTest::newRow("occlusion before the check") << "Image Occlusion" << false << "Basic";
        QTest::newRow("occlusion after the check") << "Image Occlusion" << true << "Image Occlusion";
        QTest::newRow("cloze stays") << "Cloze" << false << "Cloze";
    }
    void aTypeTheDeckDoesNotOfferBecomesBasicAndIsSaved()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, imageOcclusion);
        QFETCH(QString, expected);
        OverlayFixture f;
        f.setPreferences([&](auto& p) { p.cardType = remembered; });
        auto e = makeEditor(f, QStringLiteral("text"), kDecks, imageOcclusion);
        QCOMPARE(e->vm->cardType(), expected);
        // The replacement type must be written back as well. Otherwise the next showing would
        // start from the type that is not offered and have to replace it again.
        QCOMPARE(f.preferences.preferences().cardType, expected);
        // The reset happens before the editor shows: no change steps run.
        QVERIFY(!f.coordinator.calls.contains(QStringLiteral("closeBrowserWindow")));
        QVERIFY(e->reports.isEmpty());
    }

    // A Grammar card starts from its sentence, so the captured text goes into the answer field and
    // the focus follows it there. The deck needs its language set, or the remembered Grammar would
    // be turned into Basic before these checks.
    void switchesAndFocusStartFromThePreferences()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("German"), QStringLiteral("de"));
        f.setPreferences([](auto& p) {
            p.cardType = QStringLiteral("Grammar");
            p.lastUsedDeck = QStringLiteral("German");
            p.aiGenerationEnabled = true;
            p.strokeOrderEnabled = true;
        });
        auto e = makeEditor(f, QStringLiteral("Ich habe es gesehen."), kDecks);
        QVERIFY(e->state->aiEnabled());
        QVERIFY(e->state->showStrokeOrder());
        QVERIFY(!e->state->hideAllLabels());
        QCOMPARE(e->state->focusedField(), FocusedField::back);
        QCOMPARE(e->vm->backText(), QStringLiteral("Ich habe es gesehen."));
    }

    // One deck choice sets off a chain: the callback, the stored deck, the fetch of recent cards,
    // and a check of the card type against the new deck. "Default" has no language here, so
    // Grammar falls back to Basic, and that in turn runs the steps of a card type change.
    void deckChangeSavesPrefetchesAndResetsTheType()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("German"), QStringLiteral("de"));
        f.setPreferences([](auto& p) {
            p.cardType = QStringLiteral("Grammar");
            p.lastUsedDeck = QStringLiteral("German");
            p.aiGenerationEnabled = true;
        });
        auto e = makeEditor(f, QStringLiteral("Satz"), kDecks);
        QString told;
        e->state->onDeckSelectionChange = [&told](const QString& deck) { told = deck; };
        // Drops the refreshRecentCards call made during construction, so that the empty list below
        // speaks for choosing the same deck alone.
        f.coordinator.calls.clear();
        e->state->chooseDeck(QStringLiteral("German"));   // the same deck: nothing at all
        QVERIFY(f.coordinator.calls.isEmpty());
        e->state->chooseDeck(QStringLiteral("Default"));
        QCOMPARE(told, QStringLiteral("Default"));
        QCOMPARE(f.preferences.preferences().lastUsedDeck, std::optional<QString>(QStringLiteral("Default")));
        QCOMPARE(e->vm->cardType(), QStringLiteral("Basic"));
        QCOMPARE(f.preferences.preferences().cardType, QStringLiteral("Basic"));
        QVERIFY(f.coordinator.calls.contains(QStringLiteral("refreshRecentCards:Default")));
        // The change steps ran for "Basic": a redraft, since AI is on and there is text.
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator.count(QStringLiteral("regenerateFlashcard:Satz|Basic")), 1, test::waitLimitMs);
        QCOMPARE(e->reports.last().cardType, QStringLiteral("Basic"));
    }

    // A redraft for the new deck needs three things together: AI switched on, a card that was
    // drafted by AI, and captured text that is not blank. The three zero rows each take one of
    // them away; " \n " shows that whitespace counts as blank.
    void deckChangeRedraftsOnlyAnAIDraft_data()
    {
        QTest::addColumn<bool>("aiOn");
        QTest::addColumn<bool>("drafted");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("redrafts");
        QTest::newRow("drafted") << true << true << "text" << 1;
        QTest::newRow("AI off") << false << true << "text" << 0;
        QTest::newRow("no draft yet") << true << false << "text" << 0;
        QTest::newRow("blank capture") << true << true << " \n " << 0;
    }
    void deckChangeRedraftsOnlyAnAIDraft()
    {
        QFETCH(bool, aiOn);
        QFETCH(bool, drafted);
        QFETCH(QString, text);
        OverlayFixture f;
        f.setPreferences([&](auto& p) { p.aiGenerationEnabled = aiOn; });
        auto e = makeEditor(f, text, kDecks);
        e->vm->setHasAIGenerated(drafted);
        e->state->chooseDeck(QStringLiteral("German"));
        // Queued work has to run before the count. A retrying comparison would accept the expected
        // 0 at once, before a wrong redraft had the chance to arrive.
        QVERIFY(test::settleQueued());
        QFETCH(int, redrafts);
        QCOMPARE(f.coordinator.count(QStringLiteral("regenerateForDeck:")), redrafts);
        if (redrafts)
            QCOMPARE(f.coordinator.calls.filter(QStringLiteral("regenerateForDeck:")).first(),
                     QStringLiteral("regenerateForDeck:text|Basic|German"));
    }

    // How much survives depends on the new type. Image Occlusion empties both fields and drops the
    // picture; Grammar drops the picture too and puts the captured text into the answer.
    // Vocabulary and Cloze keep the edits and the picture, and are the two rows that ask for a new
    // draft.
    void cardTypeChangeAdjustsTheCard_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("front");
        QTest::addColumn<QString>("back");
        QTest::addColumn<bool>("imageKept");
        QTest::addColumn<int>("focus");
        QTest::addColumn<int>("redrafts");
        QTest::newRow("occlusion") << "Image Occlusion" << "" << "" << false << int(FocusedField::front) << 0;
        QTest::newRow("grammar") << "Grammar" << "" << "Captured text" << false << int(FocusedField::back) << 0;
        QTest::newRow("vocabulary") << "Vocabulary" << "edited" << "answer" << true << int(FocusedField::front) << 1;
        QTest::newRow("cloze") << "Cloze" << "edited" << "answer" << true << int(FocusedField::front) << 1;
    }
    void cardTypeChangeAdjustsTheCard()
    {
        QFETCH(QString, type);
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"));
        f.setPreferences([](auto& p) { p.aiGenerationEnabled = true; });
        // Image occlusion is on and the deck has a language, so all types in the rows are offered;
        // a type that is not could be replaced by Basic.
        auto e = makeEditor(f, QStringLiteral("Captured text"), kDecks, true);
        e->vm->setFrontText(QStringLiteral("edited"));
        e->vm->setBackText(QStringLiteral("answer"));
        e->vm->setSelectedImageData(QByteArray("img"));
        e->vm->setIsPendingImagePicker(true);
        e->vm->setGrammarTargetPhrase(QStringLiteral("phrase"));
        // Construction and the setup have already left calls here. They must go before the change,
        // so that the checks below see what chooseCardType itself caused.
        f.coordinator.calls.clear();
        e->state->chooseCardType(type);
        QTEST(e->vm->frontText(), "front");
        QTEST(e->vm->backText(), "back");
        QTEST(e->vm->selectedImageData().has_value(), "imageKept");
        QCOMPARE(int(e->state->focusedField()), QTest::currentDataTag() == QByteArray("grammar") ? int(FocusedField::back)
                                                                                              : int(FocusedField::front));
        QVERIFY(!e->vm->isPendingImagePicker());
        QCOMPARE(f.preferences.preferences().cardType, type);
        QVERIFY(f.coordinator.calls.contains(QStringLiteral("clearCurrentGenerationCardType")));
        QVERIFY(f.coordinator.calls.contains(QStringLiteral("closeBrowserWindow")));
        QCOMPARE(e->reports.last().cardType, type);
        // The target phrase belongs to the sentence that was there before, so a switch to Grammar
        // forgets it. The answer text was replaced as well, and the flag asks for the cursor to be
        // put back.
        if (type == QStringLiteral("Grammar")) {
            QVERIFY(e->vm->grammarTargetPhrase().isEmpty());
            QVERIFY(e->vm->shouldResetBackCursor());
        }
        QFETCH(int, redrafts);
        QVERIFY(test::settleQueued());
        // The draft is asked for from the captured text, not from "edited", which still stands in
        // the question field: what the user typed there is not the source of a draft.
        QCOMPARE(f.coordinator.count(QStringLiteral("regenerateFlashcard:Captured text|") + type), redrafts);
        // Choosing the type again runs nothing.
        f.coordinator.calls.clear();
        e->state->chooseCardType(e->vm->cardType());
        QVERIFY(!f.coordinator.calls.contains(QStringLiteral("closeBrowserWindow")));
    }

    // Switching AI off normally puts the captured text back into the fields, as
    // aiSwitchWhileSignedIn shows. Here the switch goes off by itself because nobody is signed in,
    // and that must not take the same path, or the user's question and answer would be lost.
    void refusedAISwitchKeepsTheUsersEdits()
    {
        OverlayFixture f;
        auto e = makeEditor(f, QStringLiteral("captured"), kDecks);
        e->vm->setFrontText(QStringLiteral("my own question"));
        e->vm->setBackText(QStringLiteral("my own answer"));
        Delays delays(*e->state);
        e->state->setAiEnabled(true);
        QVERIFY(e->state->showApiKeyWarning());
        QVERIFY(e->reports.last().signInWarning);
        // The switch springs back at once; the sign-in row stays three seconds.
        QCOMPARE(delays.asked, (QList<int>{100, 3000}));
        // The first action, due after 100 ms, resets the switch and ends the toggle handling. The
        // warning has its own action at index 1 and must still show in between.
        delays.run(0);
        QVERIFY(!e->state->aiEnabled());
        QVERIFY(!e->state->isHandlingToggle());
        QCOMPARE(e->vm->frontText(), QStringLiteral("my own question"));
        QCOMPARE(e->vm->backText(), QStringLiteral("my own answer"));
        QVERIFY(!f.preferences.preferences().aiGenerationEnabled);
        QVERIFY(e->state->showApiKeyWarning());
        delays.run(1);
        QVERIFY(!e->state->showApiKeyWarning());
        QVERIFY(f.coordinator.count(QStringLiteral("regenerate")) == 0);
    }

    // Switching on while signed in stores the setting and drafts at once for a Basic card with
    // text. A Grammar card gets no draft here, since its exercise is built when the user picks a
    // phrase, and blank text gives nothing to draft from.
    void aiSwitchWhileSignedIn_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("drafts");
        QTest::newRow("basic") << "Basic" << "captured" << 1;
        QTest::newRow("grammar") << "Grammar" << "captured" << 0;
        QTest::newRow("blank text") << "Basic" << "  \n" << 0;
    }
    void aiSwitchWhileSignedIn()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(int, drafts);
        OverlayFixture f;
        f.coordinator.signedIn = true;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"));
        f.setPreferences([&](auto& p) { p.cardType = type; });
        auto e = makeEditor(f, text, kDecks);
        e->state->setAiEnabled(true);
        QVERIFY(f.preferences.preferences().aiGenerationEnabled);
        QVERIFY(!e->state->showApiKeyWarning());
        QVERIFY(!e->state->isHandlingToggle());
        QVERIFY(test::settleQueued());
        // The recorded call carries text, type and deck, for example
        // "regenerateForDeck:captured|Basic|Default", so the count also checks that the draft was
        // asked for with the right three values.
        QCOMPARE(f.coordinator.count(QStringLiteral("regenerateForDeck:") + text + u'|' + type + QStringLiteral("|Default")),
                 drafts);

        // Off puts the captured text back and forgets the draft.
        e->vm->setFrontText(QStringLiteral("draft q"));
        e->vm->setBackText(QStringLiteral("draft a"));
        e->vm->setHasAIGenerated(true);
        // Set by hand, as if a draft had arrived and an earlier one had failed. Switching off has
        // to clear the draft flag, its card type and the error together; a leftover type or error
        // would describe a draft that is no longer in the fields.
        e->vm->aiGeneratedCardType = type;
        e->vm->setAiError(QStringLiteral("old error"));
        e->state->setAiEnabled(false);
        QVERIFY(!f.preferences.preferences().aiGenerationEnabled);
        // The captured text returns to the field where the type starts it: the answer for Grammar,
        // the question otherwise. The other field ends up empty, so no half of the draft stays
        // behind.
        const bool grammar = type == QStringLiteral("Grammar");
        QCOMPARE(e->vm->frontText(), grammar ? QString() : text);
        QCOMPARE(e->vm->backText(), grammar ? text : QString());
        QVERIFY(!e->vm->hasAIGenerated() && !e->vm->aiGeneratedCardType && !e->vm->aiError());
    }

    // Both setters write through to the preferences without a separate save. The label switch is
    // turned back off as well, to show that false is stored and not just true.
    void strokeOrderAndOcclusionSwitchesAreSaved()
    {
        OverlayFixture f;
        auto e = makeEditor(f, QStringLiteral("x"), kDecks);
        e->state->setShowStrokeOrder(true);
        e->state->setHideAllLabels(true);
        QVERIFY(f.preferences.preferences().strokeOrderEnabled);
        QVERIFY(f.preferences.preferences().imageOcclusionHideAll);
        e->state->setHideAllLabels(false);
        QVERIFY(!f.preferences.preferences().imageOcclusionHideAll);
    }

    // With no cloze in the text a new one gets number 1. If c1 is there, the "same" button reuses
    // it and the "new" button goes on to c2. An empty or blank selection leaves the text
    // untouched.
    void clozeButtons_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("selection");
        QTest::addColumn<bool>("newNumber");
        QTest::addColumn<QString>("expected");
        QTest::newRow("new") << "Paris is the capital of France." << "Paris" << true
                             << "{{c1::Paris}} is the capital of France.";
        QTest::newRow("same") << "{{c1::Paris}} is the capital of France." << "France" << false
                              << "{{c1::Paris}} is the capital of {{c1::France}}.";
        QTest::newRow("next") << "{{c1::Paris}} is the capital of France." << "France" << true
                              << "{{c1::Paris}} is the capital of {{c2::France}}.";
        QTest::newRow("nothing selected") << "Paris" << "" << true << "Paris";
        QTest::newRow("blank selection") << "Paris is" << " " << true << "Paris is";
        // The selection is handed over as text, so it may no longer be in the field. It is then
        // added at the end after an empty line instead of being lost, and gets number 1 because
        // there is no cloze whose number could be reused.
        QTest::newRow("edited away") << "Rome" << "Paris" << false << "Rome\n\n{{c1::Paris}}";
        // The same addition to an empty field comes without the empty line in front.
        QTest::newRow("empty field") << "" << "Paris" << true << "{{c1::Paris}}";
    }
    void clozeButtons()
    {
        QFETCH(QString, text);
        QFETCH(QString, selection);
        QFETCH(bool, newNumber);
        OverlayFixture f;
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Cloze"); });
        auto e = makeEditor(f, text, kDecks);
        e->state->setFrontSelectedText(selection);
        newNumber ? e->state->wrapSelectionInNewCloze() : e->state->wrapSelectionInSameCloze();
        QTEST(e->vm->frontText(), "expected");
    }

    // Swapping question and answer is offered for a Basic card drafted by AI, so an answer typed
    // by hand does not bring the button up. The regenerate button shows when the draft was made
    // for another type than the one now chosen: here a Basic draft on a Cloze card.
    void questionHeaderButtons()
    {
        OverlayFixture f;
        f.setPreferences([](auto& p) { p.aiGenerationEnabled = true; });
        auto e = makeEditor(f, QStringLiteral("captured"), kDecks);
        e->vm->setBackText(QStringLiteral("answer"));
        QVERIFY(!e->state->showsInvertButton());
        e->vm->setHasAIGenerated(true);
        e->vm->aiGeneratedCardType = QStringLiteral("Basic");
        QVERIFY(e->state->showsInvertButton());
        QVERIFY(!e->state->showsRegenerateButton());
        e->vm->setBackText(QStringLiteral(" "));   // spaces are content
        QVERIFY(e->state->showsInvertButton());
        e->state->chooseCardType(QStringLiteral("Cloze"));
        QVERIFY(!e->state->showsInvertButton());
        QVERIFY(e->state->showsRegenerateButton());
        e->state->regenerateFromCapturedText();
        QVERIFY(!e->state->showsRegenerateButton());
        // Two requests with the same text and type: one from the change to Cloze while AI is on,
        // one from the button.
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator.count(QStringLiteral("regenerateFlashcard:captured|Cloze")), 2, test::waitLimitMs);
    }

    // On a Vocabulary card, Tab in the question moves to the answer and starts an image search,
    // and Tab in the answer goes back. On a Grammar card, Tab in the question leads to the image
    // field and opens the browser with the target phrase as its query.
    void tabMovesTheFocusAndOpensSearches()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"));
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Vocabulary"); });
        auto e = makeEditor(f, QStringLiteral("Haus"), kDecks);
        e->state->handleQuestionTab(false);
        QCOMPARE(e->state->focusedField(), FocusedField::back);
        QCOMPARE(f.workflows.imageSearches, 1);
        e->state->handleAnswerTab(QString(), false);
        QCOMPARE(e->state->focusedField(), FocusedField::front);
        // With the picker pending, merely focusing the answer starts the search, without a Tab.
        // That is the second search counted below.
        e->vm->setIsPendingImagePicker(true);
        e->state->handleAnswerFocusGained();
        QCOMPARE(f.workflows.imageSearches, 2);

        e->state->chooseCardType(QStringLiteral("Grammar"));
        e->state->handleQuestionTab(true);
        QCOMPARE(e->state->focusedField(), FocusedField::image);
        QVERIFY(f.workflows.browserQueries.isEmpty());   // no phrase yet
        e->vm->setGrammarTargetPhrase(QStringLiteral("Haus"));
        e->state->handleQuestionTab(true);
        QCOMPARE(f.workflows.browserQueries, QStringList{QStringLiteral("Haus")});
    }

    // Tab with a selected phrase blanks it out in the question and asks for two things
    // independently: the base form as a hint, and the spoken sentence for the answer. Each has a
    // placeholder that its own result replaces, so the two may arrive in either order.
    void grammarTabBuildsTheExerciseWithBaseFormAndAudio()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("en"), QStringLiteral("f"));
        f.setPreferences([](auto& p) {
            p.cardType = QStringLiteral("Grammar");
            p.grammarType = QStringLiteral("form");
        });
        auto e = makeEditor(f, QStringLiteral("She has gone to school."), kDecks);
        // Both gates are closed before the Tab so that the placeholders can be checked. They are
        // then opened one at a time, which shows that each answer changes its own field.
        f.workflows.baseFormGate.closed = true;
        f.workflows.audioGate.closed = true;
        e->state->handleAnswerTab(QStringLiteral("has gone"), true);
        QCOMPARE(e->state->focusedField(), FocusedField::front);
        QCOMPARE(e->vm->grammarTargetPhrase(), QStringLiteral("has gone"));
        QCOMPARE(e->vm->frontText(), QStringLiteral("She ___ to school.\n(loading...)"));
        QCOMPARE(e->vm->backText(), QStringLiteral("She has gone to school.\n\n(Generating audio...)"));
        f.workflows.baseFormGate.open();
        QTRY_COMPARE_WITH_TIMEOUT(e->vm->frontText(), QStringLiteral("She ___ to school.\n(go)"), test::waitLimitMs);
        QCOMPARE(f.workflows.calls.first(), QStringLiteral("requestBaseForm:has gone|en"));
        f.workflows.audioGate.open();
        // The name is built from the language, the sentence without spaces and full stop, and the
        // voice: "en", "Shehasgonetoschool" and "f".
        const QString name = QStringLiteral("en_Shehasgonetoschool_f_audio.mp3");
        QTRY_COMPARE_WITH_TIMEOUT(e->vm->backText(), QStringLiteral("She has gone to school.\n\n[sound:") + name + u']', test::waitLimitMs);
        QCOMPARE(e->vm->grammarAudioFilename(), std::optional<QString>(name));
        QCOMPARE(f.workflows.played, QStringList{name});
        QVERIFY(f.workflows.calls.contains(QStringLiteral("generateAudio:en|f")));

        // A second Tab takes the sentence without its sound line.
        e->state->handleAnswerTab(QStringLiteral("school"), true);
        QTRY_COMPARE_WITH_TIMEOUT(e->vm->frontText(), QStringLiteral("She has gone to ___.\n(go)"), test::waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(f.workflows.spoken.size(), 2, test::waitLimitMs);
        // The answer field holds the sentence plus its "[sound:...]" line by now. Speaking or
        // blanking that whole text would read the file name aloud, so the line has to be taken off
        // before the sentence is used again.
        QCOMPARE(f.workflows.spoken.last(), QStringLiteral("She has gone to school."));
        QTRY_COMPARE_WITH_TIMEOUT(e->vm->backText(), QStringLiteral("She has gone to school.\n\n[sound:") + name + u']', test::waitLimitMs);

        // A type change rebuilds the question from the stored phrase, also
        // with the audio line in place.
        e->state->chooseGrammarType(QStringLiteral("choice"));
        QTRY_COMPARE_WITH_TIMEOUT(e->vm->frontText(), QStringLiteral("She has gone to _."), test::waitLimitMs);
        QCOMPARE(f.preferences.preferences().grammarType, QStringLiteral("choice"));
    }

    // A failed helper must not leave its placeholder on the card. Without a base form the hint is
    // the phrase itself, "(has gone)"; without speech, or when the sound cannot be cached, the
    // answer goes back to the bare sentence and no file name is set.
    void grammarFailuresFallBack_data()
    {
        QTest::addColumn<bool>("baseFormFails");
        QTest::addColumn<bool>("noAudio");
        QTest::addColumn<bool>("cacheFails");
        QTest::newRow("base form fails") << true << false << false;
        QTest::newRow("speech gives nothing") << false << true << false;
        QTest::newRow("caching fails") << false << false << true;
    }
    void grammarFailuresFallBack()
    {
        QFETCH(bool, baseFormFails);
        QFETCH(bool, noAudio);
        QFETCH(bool, cacheFails);
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("en"));
        f.setPreferences([](auto& p) {
            p.cardType = QStringLiteral("Grammar");
            p.grammarType = QStringLiteral("form");
        });
        if (baseFormFails)
            f.workflows.baseForm.reset();
        if (noAudio)
            f.workflows.audioPath.reset();
        f.workflows.cacheAudioFails = cacheFails;
        auto e = makeEditor(f, QStringLiteral("She has gone."), kDecks);
        e->state->handleAnswerTab(QStringLiteral("has gone"), false);
        // Waits for the placeholder to go, not for a certain text, so that a wrong fallback fails
        // in the comparison below with both texts shown. The answer field is awaited on its own,
        // as the two requests end separately.
        QTRY_VERIFY_WITH_TIMEOUT(!e->vm->frontText().endsWith(QStringLiteral("(loading...)")), test::waitLimitMs);
        QCOMPARE(e->vm->frontText(), baseFormFails ? QStringLiteral("She ___.\n(has gone)") : QStringLiteral("She ___.\n(go)"));
        QTRY_VERIFY_WITH_TIMEOUT(!e->vm->backText().contains(QStringLiteral("Generating")), test::waitLimitMs);
        const bool audio = !noAudio && !cacheFails;
        QCOMPARE(e->vm->backText().startsWith(QStringLiteral("She has gone.\n\n[sound:")), audio);
        if (!audio)
            QCOMPARE(e->vm->backText(), QStringLiteral("She has gone."));
        QCOMPARE(e->vm->grammarAudioFilename().has_value(), audio);
    }

    // With nothing selected there is no phrase to blank, so the question stays empty. A phrase
    // that is not in the sentence is still remembered, but it builds no question and asks for no
    // speech.
    void grammarTabWithoutAPhraseOnlyMovesTheFocus()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("en"));
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Grammar"); });
        auto e = makeEditor(f, QStringLiteral("the cat"), kDecks);
        e->state->handleAnswerTab(QString(), true);
        QCOMPARE(e->state->focusedField(), FocusedField::front);
        QVERIFY(e->vm->frontText().isEmpty());
        e->state->handleAnswerTab(QStringLiteral("The"), true);   // case-sensitive: not found
        QCOMPARE(e->vm->grammarTargetPhrase(), QStringLiteral("The"));
        QVERIFY(e->vm->frontText().isEmpty());
        QVERIFY(f.workflows.spoken.isEmpty());
    }

    void sentenceAudioNamesTellLongSentencesApart()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"), QStringLiteral("m"));
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Grammar"); });
        const QString common = QStringLiteral("Dieser sehr lange Satz hat genau fünfzig Zeichen..");
        // The text part of a name is cut at 50 characters, so both sentences share it and differ
        // after the cut. The size check guards this: a shorter constant would let the ending into
        // the cut part, and the names would differ without testing anything.
        QCOMPARE(common.size(), 50);
        QStringList names;
        for (const QString& ending : {QStringLiteral(" Eins."), QStringLiteral(" Zwei.")}) {
            auto e = makeEditor(f, common + ending, kDecks);
            e->state->handleAnswerTab(QStringLiteral("Satz"), true);
            QTRY_VERIFY_WITH_TIMEOUT(e->vm->grammarAudioFilename().has_value(), test::waitLimitMs);
            names << *e->vm->grammarAudioFilename();
        }
        QVERIFY(names.at(0) != names.at(1));
        // The word handed over for the sound is the cut text alone, so what tells the two names
        // apart has to come from elsewhere in the name. A sentence that fits, like "Kurz.", keeps
        // the plain form.
        QCOMPARE(f.workflows.audioCalls.at(0).word, common);
        auto e = makeEditor(f, QStringLiteral("Kurz."), kDecks);
        e->state->handleAnswerTab(QStringLiteral("Kurz"), true);
        QTRY_COMPARE_WITH_TIMEOUT(e->vm->grammarAudioFilename(), std::optional<QString>(QStringLiteral("de_Kurz_m_audio.mp3")), test::waitLimitMs);
    }

    // Language and voice come from the deck's settings and end up in a path and in a "[sound:...]"
    // tag. A "../" would lead out of the folder, and a "]" would end the tag early. Such a value
    // is replaced as a whole by "unknown", not stripped of the bad characters.
    void unsafeLanguageAndVoiceNeverReachFileNames()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("../de"), QStringLiteral("f]x"));
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Grammar"); });
        auto e = makeEditor(f, QStringLiteral("Hallo Welt."), kDecks);
        e->state->handleAnswerTab(QStringLiteral("Welt"), true);
        QTRY_VERIFY_WITH_TIMEOUT(e->vm->grammarAudioFilename().has_value(), test::waitLimitMs);
        QCOMPARE(f.workflows.audioCalls.last().language, QStringLiteral("unknown"));
        QCOMPARE(f.workflows.audioCalls.last().suffix, std::optional<QString>(QStringLiteral("unknown")));
        QVERIFY(!e->vm->backText().contains(QStringLiteral("..")));
    }

    // Destroying an editor does not stop its requests. The first card's answers are held at the
    // gates until its view model is gone and a second one exists; they must then reach neither the
    // destroyed card nor the new one, and its sound must not be played.
    void lateGrammarResultsOfAReplacedCardAreDropped()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("en"));
        f.setPreferences([](auto& p) {
            p.cardType = QStringLiteral("Grammar");
            p.grammarType = QStringLiteral("form");
        });
        f.workflows.baseFormGate.closed = true;
        f.workflows.audioGate.closed = true;
        auto first = makeEditor(f, QStringLiteral("She has gone."), kDecks);
        first->state->handleAnswerTab(QStringLiteral("has gone"), true);
        first.reset();   // the next showing replaces the card
        auto second = makeEditor(f, QStringLiteral("New sentence."), kDecks);
        f.workflows.baseFormGate.open();
        f.workflows.audioGate.open();
        QVERIFY(test::settleQueued());   // the first card's answers arrive now
        // The second card's own request is the barrier.
        second->state->handleAnswerTab(QStringLiteral("New"), true);
        QTRY_VERIFY_WITH_TIMEOUT(second->vm->grammarAudioFilename().has_value(), test::waitLimitMs);
        QCOMPARE(second->vm->frontText(), QStringLiteral("___ sentence.\n(go)"));
        // One sound for two requests: the one played belongs to the second card.
        QCOMPARE(f.workflows.played.size(), 1);
    }

    // An occlusion card with a picture goes to the workflow, and without one it is refused in the
    // editor. The other types go through the coordinator's save, with two adjustments: a Grammar
    // card with a picture is saved as Basic, and a Vocabulary card with a picture is saved with an
    // empty answer. The occlusion rows leave the saved columns empty because the test returns
    // before reading them.
    void createTakesOneOfThreeRoads_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("image");
        QTest::addColumn<QString>("savedType");
        QTest::addColumn<QString>("savedBack");
        QTest::addColumn<bool>("occlusionRoad");
        QTest::newRow("basic") << "Basic" << false << "Basic" << "answer" << false;
        // Nothing to mask: refused here, nothing is sent.
        QTest::newRow("occlusion without diagram") << "Image Occlusion" << false << "" << "" << false;
        QTest::newRow("occlusion with diagram") << "Image Occlusion" << true << "" << "" << true;
        QTest::newRow("grammar with image") << "Grammar" << true << "Basic" << "answer" << false;
        QTest::newRow("grammar without image") << "Grammar" << false << "Grammar" << "answer" << false;
        QTest::newRow("vocabulary with image") << "Vocabulary" << true << "Vocabulary" << "" << false;
    }
    void createTakesOneOfThreeRoads()
    {
        QFETCH(QString, type);
        QFETCH(bool, image);
        QFETCH(bool, occlusionRoad);
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"));
        auto e = makeEditor(f, QStringLiteral("Ich habe es gesehen"), kDecks, true);
        // The type is chosen before the fields and the picture are set, because a change to
        // Grammar or Image Occlusion clears what was there.
        e->state->chooseCardType(type);
        e->vm->setFrontText(QStringLiteral("Ich habe es gesehen"));
        e->vm->setBackText(QStringLiteral("answer"));
        QImage picture(4, 4, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QByteArray png = test::encoded(picture);
        if (image)
            e->vm->setSelectedImageData(png);
        // An old message is put up so that the check after createCard can show that a new attempt
        // removes it.
        e->state->setStatusMessage(QStringLiteral("old"));
        // Holds the save halfway, so that isCreating can be seen while it runs. The save is
        // recorded when it reaches the gate, which is why the test can wait for it before opening.
        f.coordinator.saveGate.closed = true;
        e->state->createCard();
        if (type == u"Image Occlusion" && !image) {
            QVERIFY(!e->state->isCreating());
            QCOMPARE(e->state->statusMessage(),
                     std::optional<QString>(QStringLiteral("❌ No image to make occlusion cards from. Drop a diagram first.")));
            QVERIFY(f.coordinator.saves.isEmpty());
            QVERIFY(f.workflows.occlusionCalls.isEmpty());
            return;
        }
        // The occlusion road makes no coordinator save, so the gate does not hold it and it may
        // already be done here.
        QVERIFY(e->state->isCreating() || occlusionRoad);
        QVERIFY(!e->state->statusMessage());
        // Deck and type are stored as soon as the save starts, while the gate is still closed:
        // they are remembered whether or not the card gets through.
        QCOMPARE(f.preferences.preferences().lastUsedDeck, std::optional<QString>(QStringLiteral("Default")));
        QCOMPARE(f.preferences.preferences().cardType, type);
        if (occlusionRoad) {
            QTRY_VERIFY_WITH_TIMEOUT(!e->state->isCreating(), test::waitLimitMs);
            QCOMPARE(f.workflows.occlusionCalls.size(), 1);
            QCOMPARE(f.workflows.occlusionCalls.first().second, QStringLiteral("Default"));
            QVERIFY(f.coordinator.saves.isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator.saves.size(), 1, test::waitLimitMs);
        f.coordinator.saveGate.open();
        const auto& saved = f.coordinator.saves.first();
        QTEST(saved.cardType, "savedType");
        QTEST(saved.back, "savedBack");
        QCOMPARE(saved.front, QStringLiteral("Ich habe es gesehen"));
        QCOMPARE(saved.deckName, QStringLiteral("Default"));
        // The two types name a picture differently. Grammar uses the deck's language and a
        // shortened sentence; Vocabulary uses the whole sentence behind "unknown".
        if (image && type == QStringLiteral("Grammar"))
            QCOMPARE(saved.imageFilename, std::optional<QString>(QStringLiteral("de_Ichhabees_image.jpg")));
        if (image && type == QStringLiteral("Vocabulary"))
            QCOMPARE(saved.imageFilename, std::optional<QString>(QStringLiteral("unknown_Ichhabeesgesehen_image.jpg")));
        QTRY_COMPARE_WITH_TIMEOUT(e->state->statusMessage(), std::optional<QString>(QStringLiteral("Card created successfully!")), test::waitLimitMs);
        QVERIFY(e->state->isSuccess());
        QVERIFY(!e->state->isCreating());
        QVERIFY(!e->vm->selectedImageData());
    }

    // The switch is on in all rows, so the language alone decides. The codes are compared exactly:
    // "ja" gets the flag and "JA" does not, although a language in capitals is enough for
    // Vocabulary to be offered.
    void strokeOrderOnlyForChineseAndJapaneseVocabulary_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("flag");
        QTest::newRow("zh") << "zh" << true;
        QTest::newRow("ja") << "ja" << true;
        QTest::newRow("JA") << "JA" << false;
        QTest::newRow("de") << "de" << false;
    }
    void strokeOrderOnlyForChineseAndJapaneseVocabulary()
    {
        QFETCH(QString, language);
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), language);
        f.setPreferences([](auto& p) {
            p.cardType = QStringLiteral("Vocabulary");
            p.strokeOrderEnabled = true;
        });
        auto e = makeEditor(f, QStringLiteral("字"), kDecks);
        e->state->createCard();
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator.saves.size(), 1, test::waitLimitMs);
        QTEST(f.coordinator.saves.first().addStrokeOrder, "flag");
    }

    // A missing address and a refused connection mean the same to the user, so both read "Anki is
    // not running". An error that carries its own text for the user is shown with that text behind
    // the cross.
    void failedSaveKeepsTheMediaAndShowsWhy_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no address") << std::make_exception_ptr(AnkiConnectError::connectionFailed())
                                    << "❌ Anki is not running";
        QTest::newRow("refused") << std::make_exception_ptr(
            HttpError(HttpError::Kind::refused, QStringLiteral("Connection refused")))
                                 << "❌ Anki is not running";
        QTest::newRow("other") << std::make_exception_ptr(
            UserFacingError(QStringLiteral("Lang card data not found. Please generate the card first.")))
                               << "❌ Lang card data not found. Please generate the card first.";
    }
    void failedSaveKeepsTheMediaAndShowsWhy()
    {
        QFETCH(std::exception_ptr, failure);
        OverlayFixture f;
        f.coordinator.saveFailure = failure;
        auto e = makeEditor(f, QStringLiteral("Q"), kDecks);
        e->vm->setGrammarAudioFilename(QStringLiteral("en_Q_m_audio.mp3"));
        e->vm->setSelectedImageData(QByteArray("bytes"));
        e->state->createCard();
        QTRY_VERIFY_WITH_TIMEOUT(e->state->statusMessage().has_value(), test::waitLimitMs);
        QTEST(*e->state->statusMessage(), "shown");
        QVERIFY(!e->state->isSuccess());
        QVERIFY(!e->state->isCreating());
        // The status line takes room, so the height report has to count it; otherwise the window
        // would not grow for the message.
        QVERIFY(e->reports.last().statusMessage);
        // A retry sends the audio again.
        QCOMPARE(e->vm->grammarAudioFilename(), std::optional<QString>(QStringLiteral("en_Q_m_audio.mp3")));
        QVERIFY(e->vm->selectedImageData().has_value());
        f.coordinator.saveFailure = nullptr;
        e->state->createCard();
        // The failed attempt was recorded too, so the retry is the second entry. It must carry the
        // same sound file, which is why a failure may not clear the media the way a success does.
        QTRY_COMPARE_WITH_TIMEOUT(f.coordinator.saves.size(), 2, test::waitLimitMs);
        QCOMPARE(f.coordinator.saves.last().audioFilename, std::optional<QString>(QStringLiteral("en_Q_m_audio.mp3")));
    }

    // A failure message is taken away after three seconds, and the editor stays open so that the
    // user can try again. The list of delays holds this one entry, so no close was scheduled next
    // to it.
    void failureMessageLeavesAfterThreeSeconds()
    {
        OverlayFixture f;
        f.coordinator.saveError = QStringLiteral("Boom");
        auto e = makeEditor(f, QStringLiteral("Q"), kDecks);
        Delays delays(*e->state);
        e->state->createCard();
        QTRY_COMPARE_WITH_TIMEOUT(e->state->statusMessage(), std::optional<QString>(QStringLiteral("❌ Boom")), test::waitLimitMs);
        QCOMPARE(delays.asked, QList<int>{3000});
        delays.run(0);
        QVERIFY(!e->state->statusMessage());
        QVERIFY(!f.coordinator.calls.contains(QStringLiteral("dismissOverlay")));
    }

    // Success asks for a close in one second and does not dismiss at once, so the message can be
    // read. The action checks isShown when it runs, not when it is scheduled.
    void successClosesTheShowingThatSavedAfterOneSecond()
    {
        OverlayFixture f;
        f.onboarding.setIsInGuidedWalkthrough(true);
        auto e = makeEditor(f, QStringLiteral("Q"), kDecks);
        Delays delays(*e->state);
        e->state->createCard();
        QTRY_VERIFY_WITH_TIMEOUT(e->state->isSuccess(), test::waitLimitMs);
        QVERIFY(f.onboarding.hasCompletedSave());
        QCOMPARE(delays.asked, QList<int>{1000});
        QCOMPARE(f.coordinator.count(QStringLiteral("dismissOverlay")), 0);
        delays.run(0);
        QCOMPARE(f.coordinator.count(QStringLiteral("dismissOverlay")), 1);

        // A showing that is no longer the shown one is never closed.
        auto replaced = makeEditor(f, QStringLiteral("Q2"), kDecks);
        Delays replacedDelays(*replaced->state);
        bool shown = true;
        replaced->state->isShown = [&shown] { return shown; };
        replaced->state->createCard();
        QTRY_VERIFY_WITH_TIMEOUT(replaced->state->isSuccess(), test::waitLimitMs);
        QCOMPARE(replacedDelays.asked, QList<int>{1000});
        // Changed after the action was queued and before it runs, as when a new showing opens
        // within that second. The count stays at 1, the close of the first editor; a second one
        // would have shut the overlay under the new card.
        shown = false;
        replacedDelays.run(0);
        QCOMPARE(f.coordinator.count(QStringLiteral("dismissOverlay")), 1);
    }

    // The walkthrough's popup steps: a save while it runs records the save
    // prompt; a failed save or a save outside it records nothing.
    void walkthroughRecordsTheSavePrompt_data()
    {
        QTest::addColumn<bool>("walkthrough");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("saved in the walkthrough") << true << false << true;
        QTest::newRow("failed in the walkthrough") << true << true << false;
        QTest::newRow("saved outside it") << false << false << false;
    }
    void walkthroughRecordsTheSavePrompt()
    {
        QFETCH(bool, walkthrough);
        QFETCH(bool, fails);
        QFETCH(bool, recorded);
        OverlayFixture f;
        f.onboarding.setIsInGuidedWalkthrough(walkthrough);
        // Starting from a known step makes "nothing recorded" visible: after a failure it must
        // still be generatePrompt, and outside the walkthrough it must still be unset.
        f.onboarding.setCurrentPopupStep(walkthrough ? std::optional<PopupStep>(PopupStep::generatePrompt) : std::nullopt);
        if (fails)
            f.coordinator.saveError = QStringLiteral("Boom");
        auto e = makeEditor(f, QStringLiteral("Q"), kDecks);
        e->state->createCard();
        QTRY_VERIFY_WITH_TIMEOUT(e->state->statusMessage(), test::waitLimitMs);
        const std::optional<PopupStep> before =
            walkthrough ? std::optional<PopupStep>(PopupStep::generatePrompt) : std::nullopt;
        QCOMPARE(f.onboarding.currentPopupStep(), recorded ? std::optional<PopupStep>(PopupStep::savePrompt) : before);
        QCOMPARE(f.onboarding.hasCompletedSave(), recorded);
    }

    // The picture is cached before the card is sent, so a failure there ends the attempt early:
    // nothing reaches the coordinator, the editor is ready again, and the picture stays for a
    // retry.
    void failedImageCacheKeepsThePicture()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"));
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Grammar"); });
        f.workflows.cacheImageFails = true;
        auto e = makeEditor(f, QStringLiteral("Satz"), kDecks);
        e->vm->setSelectedImageData(QByteArray("not an image"));
        e->state->createCard();
        QTRY_COMPARE_WITH_TIMEOUT(e->state->statusMessage(), std::optional<QString>(QStringLiteral("❌ Failed to save image")), test::waitLimitMs);
        QVERIFY(!e->state->isCreating());
        QVERIFY(e->vm->selectedImageData().has_value());
        QVERIFY(f.coordinator.saves.isEmpty());
    }

    // Three cards with the same question, and so the same wish for a name, but the pictures are
    // first, second and first again. A taken name may be reused for equal bytes; different bytes
    // need another name, or the card saved earlier would suddenly show the later picture.
    void aGrammarPictureNeverReplacesAnotherCardsPicture()
    {
        OverlayFixture f;
        f.setDeckLanguage(QStringLiteral("Default"), QStringLiteral("de"));
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Grammar"); });
        QStringList names;
        for (const QByteArray& bytes : {QByteArray("first picture"), QByteArray("second picture"), QByteArray("first picture")}) {
            auto e = makeEditor(f, QStringLiteral("Ich habe es"), kDecks);
            e->vm->setFrontText(QStringLiteral("Ich habe es _ gesehen"));
            e->vm->setSelectedImageData(bytes);
            // The fixture is shared by the three rounds and its list of saves keeps growing, so
            // each round waits for one more than it found.
            const int before = int(f.coordinator.saves.size());
            e->state->createCard();
            QTRY_COMPARE_WITH_TIMEOUT(int(f.coordinator.saves.size()), before + 1, test::waitLimitMs);
            names << f.coordinator.saves.last().imageFilename.value_or(QString());
        }
        QCOMPARE(names.at(0), QStringLiteral("de_Ichhabees_image.jpg"));
        QVERIFY(names.at(1) != names.at(0));
        QVERIFY(names.at(1).startsWith(QStringLiteral("de_Ichhabees")));
        QCOMPARE(names.at(2), names.at(0));   // the same bytes may share the name
        // Different names alone would not prove that the first file was left in peace, so its
        // content is read back after all three saves.
        QFile first(QDir(f.workflows.mediaFolder()).filePath(names.at(0)));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("first picture"));
    }
};

CARDORA_TEST(EditorStateTest)

} // namespace cardora

#include "EditorStateTest.moc"
