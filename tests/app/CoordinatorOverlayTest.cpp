/*
 * Checks the life of the overlay around a card: how the hot key shows and hides it, which
 * application gets the focus back, and what may not pass from one card to the next, such as
 * vocabulary data or the outcome of an image-occlusion run. It also covers how a remembered card
 * type is settled against Anki's note types. Each test prepares its own CoordinatorRig, starts the
 * coordinator, acts as the user would, and reads the card, the recorded focus changes and Anki's
 * action list. Where a test claims that Anki or the AI was left alone, it first awaits a task or a
 * later request, so that unwanted traffic would have had time to show.
 */
#include "CoordinatorRig.h"
#include "EncodedImages.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "app/AppDelegate.h"
#include "app/AppLanguageWorkflows.h"
#include "language_cards/LangCardWorkflow.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayLanguageWorkflows.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

using namespace cardora;
using namespace cardora::test;

namespace {
// The values are the word as captured, its base form, the pronunciation, the translation and the
// language code, in the order the constructor takes them.
LangCardData germanWord()
{
    return LangCardData(QStringLiteral("Häuser"), QStringLiteral("Haus"), QStringLiteral("haʊs"),
                        QStringLiteral("house"), QStringLiteral("de"));
}
} // namespace

class CoordinatorOverlayTest : public QObject {
    Q_OBJECT
private slots:
    // Presses go through the fake keyboard tap here, so the second one takes the hiding path and
    // not the renewed capture that showCard() causes.
    void hotkeyTogglesTheOverlayAndGivesTheFocusBack()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.startConnected();
        QSignalSpy visible(&coordinator, &AppCoordinator::isOverlayVisibleChanged);
        // Copied before the press, since this is the application that has to be remembered and
        // activated again at the end.
        const RunningApplication editor = *rig.workspace.frontmost;

        QVERIFY(rig.pressHotkey());
        QTRY_VERIFY_WITH_TIMEOUT(coordinator.isOverlayVisible(), waitLimitMs);
        QVERIFY(rig.card());
        // The capture is stored twice: as the front the user may edit and as the original text,
        // which later drafts can still use.
        QCOMPARE(rig.card()->originalHighlightedText, QStringLiteral("captured text"));
        QCOMPARE(rig.card()->frontText(), QStringLiteral("captured text"));
        QVERIFY(coordinator.overlayWindow()->isVisible());
        QCOMPARE(coordinator.previousApplication(), std::optional<RunningApplication>(editor));
        // Every press checks the connection again.
        QTRY_COMPARE_WITH_TIMEOUT(rig.anki.actions().count(QStringLiteral("version")), 2, waitLimitMs);

        QVERIFY(rig.pressHotkey());
        QTRY_VERIFY_WITH_TIMEOUT(!coordinator.isOverlayVisible(), waitLimitMs);
        QVERIFY(!coordinator.overlayWindow()->isVisible());
        QVERIFY(!rig.card());
        // Comparing the whole list also shows that opening the overlay activated nothing; the
        // single entry comes from hiding it.
        QCOMPARE(rig.focus->activated, QList<RunningApplication>{editor});
        // One change for showing and one for hiding. A third would mean that the overlay flickered
        // in between.
        QCOMPARE(visible.size(), 2);
        // The press that hid it captured nothing.
        QCOMPARE(rig.accessibility.askedFor.size(), 1);
    }

    // The handler called by showCard() captures anew even while the overlay is visible, and it
    // replaces the card instead of hiding it.
    void createCardCapturesAgainWhileShown()
    {
        CoordinatorRig rig;
        rig.startConnected();
        OverlayViewModel* first = rig.showCard(QStringLiteral("first selection"));
        QVERIFY(first);
        // Gives the first card something that would be noticed if the second one took over its
        // fields.
        first->setBackText(QStringLiteral("typed by the user"));
        // While the editor has the focus, Cardora itself is frontmost.
        const RunningApplication editor = *rig.workspace.frontmost;
        // The process id is the one handed to the coordinator as its own, which is how this entry
        // can be recognised as Cardora.
        rig.workspace.frontmost = FakeWorkspace::app(QStringLiteral("Cardora"), QStringLiteral("cardora"), rig.ownProcessId);

        OverlayViewModel* second = rig.showCard(QStringLiteral("second selection"));
        QVERIFY(second);
        QCOMPARE(second->originalHighlightedText, QStringLiteral("second selection"));
        QCOMPARE(second->backText(), QString());
        QVERIFY(rig.coordinator->isOverlayVisible());
        // One reading of the selection per showing: the second capture took place although Cardora
        // was in front.
        QCOMPARE(rig.accessibility.askedFor.size(), 2);

        // Dismissing goes back to the application of the selection, not to Cardora.
        rig.coordinator->dismissOverlay();
        QCOMPARE(rig.focus->activated, QList<RunningApplication>{editor});
    }

    void noSelectionOpensAnEmptyCardWithoutDraft()
    {
        CoordinatorRig rig;
        // With these settings a captured text would start a draft, so the missing text is the one
        // thing that can hold it back.
        rig.setPreferences(true, QStringLiteral("Basic"));
        rig.startConnected();
        rig.accessibility.selection = FocusedSelection{};
        rig.accessibility.selection.selectedTextError = axerror::noValue;
        // The handler is called directly because showCard() would first put a text selection back
        // into the fake.
        rig.coordinator->handleHotkeyPressed();
        QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator->isOverlayVisible(), waitLimitMs);
        QCOMPARE(rig.card()->frontText(), QString());
        // Barrier: the connection check of this press has run.
        QTRY_COMPARE_WITH_TIMEOUT(rig.anki.actions().count(QStringLiteral("version")), 2, waitLimitMs);
        QVERIFY(rig.backend.functionCalls().isEmpty());
        QVERIFY(!rig.coordinator->currentGenerationCardType());
    }

    // The step is still open after start-up and counts as done once a card is shown; a single
    // captured character is enough.
    void guidedWalkthroughCountsTheCapture()
    {
        CoordinatorRig rig;
        rig.onboarding.setIsInGuidedWalkthrough(true);
        rig.startConnected();
        QVERIFY(!rig.onboarding.hasCompletedTextCapture());
        QVERIFY(rig.showCard(QStringLiteral("x")));
        QVERIFY(rig.onboarding.hasCompletedTextCapture());
    }

    // Vocabulary data belongs to one card: a new showing forgets it, a
    // redraft of the same card keeps it.
    void vocabularyDataNeverTravelsToTheNextCard()
    {
        CoordinatorRig rig;
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        QVERIFY(rig.showCard(QStringLiteral("Häuser")));
        // Puts the data straight into the workflow, so the test needs no vocabulary answer from
        // the AI.
        coordinator.langCardWorkflow().applyLangCardData(germanWord());
        QCOMPARE(coordinator.pendingLangCardLanguageCode(), QStringLiteral("de"));

        // A redraft of this card as another type keeps the data.
        rig.enqueueDraft(QStringLiteral("q"), QStringLiteral("a"));
        await(coordinator.regenerateFlashcard(QStringLiteral("Häuser"), QStringLiteral("Basic")));
        // The whole value is compared, so a redraft that kept the language but changed the word
        // would fail too.
        QCOMPARE(coordinator.currentLangCardData(), std::optional<LangCardData>(germanWord()));

        QVERIFY(rig.showCard(QStringLiteral("Bäume")));
        QVERIFY(!coordinator.currentLangCardData());
        QVERIFY(!coordinator.pendingLangCardLanguageCode());

        // Taken after the showing, so that only what the save itself sends to Anki is counted.
        const qsizetype before = rig.anki.actions().size();
        OverlayCoordinator::SaveRequest request;
        request.cardType = QStringLiteral("Vocabulary");
        request.deckName = QStringLiteral("Default");
        // With the data gone the save must fail before its first request: the action list from the
        // index on is empty and no note exists.
        const UserFacingError error = awaitError<UserFacingError>(coordinator.saveCardToAnki(request));
        QCOMPARE(error.description(), AppCoordinator::langCardDataMissing);
        QCOMPARE(rig.actionsSince(before), QStringList());
        QVERIFY(rig.anki.addedNotes().isEmpty());
    }

    // The rig's settings pointer is null unless a test sets it, and then the request ends in a log
    // line. start() is enough, as nothing here depends on Anki's answers.
    void openSettingsWithoutDelegateOnlyLogs()
    {
        CoordinatorRig rig;
        rig.start();
        rig.coordinator->openSettings();
        QVERIFY(rig.log.contains(QStringLiteral("❌ AppDelegate reference is nil - was it set during app launch?")));
    }

    void openSettingsShowsTheDeckConfiguration()
    {
        CoordinatorRig rig;
        RecordingSettingsPresenter presenter;
        // Has to be set before start(), which passes the pointer on among the coordinator's
        // dependencies.
        rig.settings = &presenter;
        rig.start();
        rig.coordinator->openSettings();
        QCOMPARE(presenter.presented, (QList<std::optional<QString>>{QStringLiteral("Deck Configuration")}));
    }

    void vocabularyDraftFillsTheCard()
    {
        CoordinatorRig rig;
        DeckConfiguration german(QStringLiteral("Default"));
        // The study language is what allows the Vocabulary type for this deck;
        // deckWithoutLanguageTellsTheUser() shows the outcome without one.
        german.targetLanguage = QStringLiteral("de");
        rig.preferences->saveDeckConfiguration(german);
        rig.setPreferences(false, QStringLiteral("Vocabulary"));
        AppCoordinator& coordinator = rig.startConnected();
        OverlayViewModel* card = rig.showCard(QStringLiteral("Häuser"));
        QVERIFY(card);
        QCOMPARE(card->cardType(), QStringLiteral("Vocabulary"));
        // The AI's reading of the word; no recording answers.
        rig.backend.enqueueCompletion(QStringLiteral("BASE: Haus\nIPA: haʊs\nTRANSLATION: house"));
        await(coordinator.regenerateFlashcard(QStringLiteral("Häuser"), QStringLiteral("Vocabulary")));
        // The front is built from the answer as base form, pronunciation and an audio line, which
        // reads "none" because no recording was found. The translation goes into a field of its
        // own.
        QCOMPARE(card->frontText(), QStringLiteral("Haus\nhaʊs\n[Audio: none]"));
        QCOMPARE(card->translation(), std::optional<QString>(QStringLiteral("house")));
        QCOMPARE(coordinator.pendingLangCardLanguageCode(), std::optional<QString>(QStringLiteral("de")));
        QVERIFY(!coordinator.currentGenerationCardType());

        // Saved as the vocabulary note, escaped, and used up.
        await(coordinator.saveCardToAnki(OverlayCoordinator::SaveRequest{
            QStringLiteral("Vocabulary"), card->frontText(), QString(), QStringLiteral("Default"), {}, false, {}}));
        // The saved front differs from the one on the card: the audio line is gone and the line
        // break has become a tag, so "Haus\nhaʊs\n[Audio: none]" is stored as "Haus<br>haʊs".
        QCOMPARE(rig.anki.addedNotes().first().fields.value(QStringLiteral("Front")), QStringLiteral("Haus<br>haʊs"));
        // Using the data up on a successful save keeps a later save from adding the same word
        // again.
        QVERIFY(!coordinator.currentLangCardData());
    }

    void deckWithoutLanguageTellsTheUser()
    {
        CoordinatorRig rig;
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        OverlayViewModel* card = rig.showCard(QStringLiteral("Haus"));
        // The type and the deck come as arguments: the open card is Basic, yet the call is handled
        // as Vocabulary.
        await(coordinator.regenerateForDeck(QStringLiteral("Haus"), QStringLiteral("Vocabulary"), QStringLiteral("Default")));
        // The optional is tested first, because dereferencing an empty one is undefined. The
        // message names the deck so that the user knows where to set the language.
        QVERIFY(card->aiError() && card->aiError()->contains(QStringLiteral("No target language configured for deck 'Default'")));
        QVERIFY(rig.backend.functionCalls().isEmpty());
    }

    // A diagram without labels: the editor says so and stays open; nothing
    // reaches Anki.
    // After a restart the remembered card type is known to Anki before the
    // first card is shown, whether or not the start-up check has answered.
    void aRememberedOcclusionTypeSurvivesTheFirstCard_data()
    {
        // In the second row start() returns without waiting, so the hot key may come before Anki
        // has named its note types.
        QTest::addColumn<bool>("waitForStartUp");
        QTest::newRow("start-up check done") << true;
        QTest::newRow("hot key right after start") << false;
    }

    void aRememberedOcclusionTypeSurvivesTheFirstCard()
    {
        QFETCH(bool, waitForStartUp);
        CoordinatorRig rig;
        rig.anki.addImageOcclusionModel();
        rig.setPreferences(false, QStringLiteral("Image Occlusion"));
        if (waitForStartUp)
            rig.startConnected();
        else
            rig.start();
        OverlayViewModel* card = rig.showCard(QStringLiteral("diagram"));
        QVERIFY(card);
        QCOMPARE(card->cardType(), QStringLiteral("Image Occlusion"));
        // The stored preference is checked along with the card, since a fallback would be written
        // there and the remembered type would be lost for later starts as well.
        QCOMPARE(rig.preferences->preferences().cardType, QStringLiteral("Image Occlusion"));
    }

    // A busy Anki (a sync at start) answers late: the editor shows at once
    // with the remembered occlusion type, and Anki's answer, once it comes,
    // keeps it or falls back to Basic.
    void aBusyAnkiNeverHoldsTheEditorBack_data()
    {
        QTest::addColumn<bool>("hasNoteType");
        QTest::addColumn<QString>("cardType");
        QTest::newRow("Anki has the note type") << true << QStringLiteral("Image Occlusion");
        QTest::newRow("Anki has none") << false << QStringLiteral("Basic");
    }
    void aBusyAnkiNeverHoldsTheEditorBack()
    {
        QFETCH(bool, hasNoteType);
        QFETCH(QString, cardType);
        CoordinatorRig rig;
        if (hasNoteType)
            rig.anki.addImageOcclusionModel();
        // Holds back this one action, so other requests to Anki are still answered while the note
        // types stay unknown.
        rig.anki.holdAction(QStringLiteral("modelNames"));
        rig.setPreferences(false, QStringLiteral("Image Occlusion"));
        rig.start();
        // The start-up check is waiting for Anki.
        QTRY_COMPARE_WITH_TIMEOUT(rig.anki.server().heldCount(), 1, waitLimitMs);

        OverlayViewModel* card = rig.showCard(QStringLiteral("diagram"));
        QVERIFY(card);
        // Both rows expect the remembered type at this point, even the one where Anki will turn
        // out not to have it.
        QCOMPARE(card->cardType(), QStringLiteral("Image Occlusion"));
        // The editor's own question is waiting too.
        QTRY_VERIFY_WITH_TIMEOUT(rig.anki.server().heldCount() >= 2, waitLimitMs);

        // Holding is switched off before the release; otherwise a further request for the note
        // types would be caught again and the waits that follow could time out.
        rig.anki.holdAction(QStringLiteral("modelNames"), false);
        rig.anki.server().releaseAllHeld();
        QTRY_VERIFY_WITH_TIMEOUT(rig.log.contains(QStringLiteral("📋 Image Occlusion Enhanced available: ")), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.coordinator->availableDecks().isEmpty(), waitLimitMs);
        // Card and stored preference have to agree after the answer: both keep Image Occlusion in
        // the first row and both become Basic in the second.
        QCOMPARE(card->cardType(), cardType);
        QCOMPARE(rig.preferences->preferences().cardType, cardType);
        QVERIFY(rig.coordinator->isOverlayVisible());
    }

    // No label is given to the fake recognizer, so the run ends before a note is made. The reason
    // appears behind a general prefix, and the card is no longer busy.
    void occlusionWithoutLabelsStaysOpenWithItsMessage()
    {
        CoordinatorRig rig;
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        OverlayViewModel* card = rig.showCard(QStringLiteral("diagram"));
        const QByteArray png = blankPng(64, 48);
        const qsizetype before = rig.anki.actions().size();
        await(coordinator.languageWorkflows().createImageOcclusionCards(png, QStringLiteral("Default")));
        QCOMPARE(card->aiError(), std::optional<QString>(
            QStringLiteral("Failed to process image: No text labels detected in image. Try a different image.")));
        QVERIFY(!card->isGenerating());
        QVERIFY(coordinator.isOverlayVisible());
        QVERIFY(!rig.actionsSince(before).contains(QStringLiteral("addNote")));
    }

    // A diagram with one label: its note goes to Anki and the editor closes
    // at once, without the recent-card refresh of an ordinary save.
    void occlusionNotesCloseTheEditorAtOnce()
    {
        CoordinatorRig rig;
        rig.anki.addImageOcclusionModel();
        // The label comes from the fake recognizer, so the picture can be blank. Its rectangle
        // reaches from 30 to 54 across and from 20 to 28 down, which lies inside the 120 by 80
        // picture.
        rig.recognizer.results = {{QStringLiteral("Aorta"), QRectF(30, 20, 24, 8)}};
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        rig.preferences->saveDeckConfiguration(DeckConfiguration(QStringLiteral("Default")));
        QVERIFY(rig.showCard(QStringLiteral("diagram")));
        // The editor's own prefetch for its deck is done.
        QTRY_VERIFY_WITH_TIMEOUT(rig.anki.actions().contains(QStringLiteral("findNotes")), waitLimitMs);
        const QByteArray png = blankPng(120, 80);
        // Taken after the editor's prefetch has been seen, so that its findNotes is not mistaken
        // for a refresh caused by the run.
        const qsizetype before = rig.anki.actions().size();
        await(coordinator.languageWorkflows().createImageOcclusionCards(png, QStringLiteral("Default")));
        QVERIFY(!coordinator.isOverlayVisible());
        QCOMPARE(rig.focus->activated.size(), 1);
        // One label gives one note.
        QCOMPARE(rig.anki.addedNotes().size(), 1);
        QCOMPARE(rig.anki.addedNotes().first().model, QStringLiteral("Image Occlusion Enhanced"));
        // Barrier: a later exchange with Anki; a refresh queued by the road would come before it.
        await(coordinator.checkAnkiConnection());
        QVERIFY(!rig.actionsSince(before).contains(QStringLiteral("findNotes")));
    }

    // A run belongs to the card it started for: closed meanwhile and a new
    // card opened, its message never lands in the new card, and its end
    // neither closes the new card nor gives the focus away again.
    void occlusionRunLeavesALaterCardAlone_data()
    {
        // Both endings are needed: a successful run would close the editor and a refused one would
        // show a message, and neither may touch the later card.
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("notes added") << true;
        QTest::newRow("notes refused") << false;   // no occlusion note type in Anki
    }
    void occlusionRunLeavesALaterCardAlone()
    {
        QFETCH(bool, succeeds);
        CoordinatorRig rig;
        if (succeeds)
            rig.anki.addImageOcclusionModel();
        rig.recognizer.results = {{QStringLiteral("Aorta"), QRectF(30, 20, 24, 8)}};
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        // A guarded pointer, because dismissing the overlay may delete the card; it then turns
        // null instead of dangling.
        QPointer<OverlayViewModel> first = rig.showCard(QStringLiteral("diagram"));
        QVERIFY(first);
        const QByteArray png = blankPng(120, 80);
        // Started, then waiting for Anki's first upload.
        QCoro::Task<void> run = coordinator.languageWorkflows().createImageOcclusionCards(png, QStringLiteral("Default"));
        // A QCoro task runs up to its first suspension when it is called, so the card is already
        // busy before the task is awaited.
        QVERIFY(first->isGenerating());
        coordinator.dismissOverlay();
        // The focus is given back by the dismissal. The same count at the end shows that the
        // finished run did not do it a second time.
        QCOMPARE(rig.focus->activated.size(), 1);
        OverlayViewModel* second = rig.showCard(QStringLiteral("next"));
        QVERIFY(second);
        // Differs from the capture, so a front overwritten or reset by the old run would be
        // noticed.
        second->setFrontText(QStringLiteral("typed"));
        await(std::move(run));
        // Closing the card does not cancel the run: where the note type exists, its note still
        // reaches Anki.
        QCOMPARE(rig.anki.addedNotes().size(), succeeds ? 1 : 0);
        QVERIFY(coordinator.isOverlayVisible());
        QCOMPARE(rig.card(), second);
        QCOMPARE(second->frontText(), QStringLiteral("typed"));
        QVERIFY(!second->isGenerating());
        // This is the decisive check for the refused row, whose failure message belongs to the
        // first card.
        QCOMPARE(second->aiError(), std::optional<QString>());
        QCOMPARE(rig.focus->activated.size(), 1);
    }
};

CARDORA_TEST(CoordinatorOverlayTest)
#include "CoordinatorOverlayTest.moc"
