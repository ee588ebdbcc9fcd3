#include "CoordinatorRig.h"
#include "TestRegistry.h"

#include "app/AppDelegate.h"
#include "app/AppLanguageWorkflows.h"
#include "language_cards/LangCardWorkflow.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayLanguageWorkflows.h"

#include <QSignalSpy>

using namespace cardora;
using namespace cardora::test;

namespace {
LangCardData germanWord()
{
    return LangCardData(QStringLiteral("Häuser"), QStringLiteral("Haus"), QStringLiteral("haʊs"),
                        QStringLiteral("house"), QStringLiteral("de"));
}
} // namespace

class CoordinatorOverlayTest : public QObject {
    Q_OBJECT
private slots:
    void hotkeyTogglesTheOverlayAndGivesTheFocusBack()
    {
        CoordinatorRig rig;
        AppCoordinator& coordinator = rig.startConnected();
        QSignalSpy visible(&coordinator, &AppCoordinator::isOverlayVisibleChanged);
        const RunningApplication editor = *rig.workspace.frontmost;

        QVERIFY(rig.pressHotkey());
        QTRY_VERIFY(coordinator.isOverlayVisible());
        QVERIFY(rig.card());
        QCOMPARE(rig.card()->originalHighlightedText, QStringLiteral("captured text"));
        QCOMPARE(rig.card()->frontText(), QStringLiteral("captured text"));
        QVERIFY(coordinator.overlayWindow()->isVisible());
        QCOMPARE(coordinator.previousApplication(), std::optional<RunningApplication>(editor));
        // Every press checks the connection again.
        QTRY_COMPARE(rig.anki.actions().count(QStringLiteral("version")), 2);

        QVERIFY(rig.pressHotkey());
        QTRY_VERIFY(!coordinator.isOverlayVisible());
        QVERIFY(!coordinator.overlayWindow()->isVisible());
        QVERIFY(!rig.card());
        QCOMPARE(rig.focus->activated, QList<RunningApplication>{editor});
        QCOMPARE(visible.size(), 2);
        // The press that hid it captured nothing.
        QCOMPARE(rig.accessibility.askedFor.size(), 1);
    }

    void createCardCapturesAgainWhileShown()
    {
        CoordinatorRig rig;
        rig.startConnected();
        OverlayViewModel* first = rig.showCard(QStringLiteral("first selection"));
        QVERIFY(first);
        first->setBackText(QStringLiteral("typed by the user"));
        // While the editor has the focus, Cardora itself is frontmost.
        const RunningApplication editor = *rig.workspace.frontmost;
        rig.workspace.frontmost = FakeWorkspace::app(QStringLiteral("Cardora"), QStringLiteral("cardora"), rig.ownProcessId);

        OverlayViewModel* second = rig.showCard(QStringLiteral("second selection"));
        QVERIFY(second);
        QCOMPARE(second->originalHighlightedText, QStringLiteral("second selection"));
        QCOMPARE(second->backText(), QString());
        QVERIFY(rig.coordinator->isOverlayVisible());
        QCOMPARE(rig.accessibility.askedFor.size(), 2);

        // Dismissing goes back to the application of the selection, not to Cardora.
        rig.coordinator->dismissOverlay();
        QCOMPARE(rig.focus->activated, QList<RunningApplication>{editor});
    }

    void noSelectionOpensAnEmptyCardWithoutDraft()
    {
        CoordinatorRig rig;
        rig.setPreferences(true, QStringLiteral("Basic"));
        rig.startConnected();
        rig.accessibility.selection = FocusedSelection{};
        rig.accessibility.selection.selectedTextError = axerror::noValue;
        rig.coordinator->handleHotkeyPressed();
        QTRY_VERIFY(rig.coordinator->isOverlayVisible());
        QCOMPARE(rig.card()->frontText(), QString());
        // Barrier: the connection check of this press has run.
        QTRY_COMPARE(rig.anki.actions().count(QStringLiteral("version")), 2);
        QVERIFY(rig.backend.functionCalls().isEmpty());
        QVERIFY(!rig.coordinator->currentGenerationCardType());
    }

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
        coordinator.langCardWorkflow().applyLangCardData(germanWord());
        QCOMPARE(coordinator.pendingLangCardLanguageCode(), QStringLiteral("de"));

        // A redraft of this card as another type keeps the data.
        rig.enqueueDraft(QStringLiteral("q"), QStringLiteral("a"));
        await(coordinator.regenerateFlashcard(QStringLiteral("Häuser"), QStringLiteral("Basic")));
        QCOMPARE(coordinator.currentLangCardData(), std::optional<LangCardData>(germanWord()));

        QVERIFY(rig.showCard(QStringLiteral("Bäume")));
        QVERIFY(!coordinator.currentLangCardData());
        QVERIFY(!coordinator.pendingLangCardLanguageCode());

        const qsizetype before = rig.anki.actions().size();
        OverlayCoordinator::SaveRequest request;
        request.cardType = QStringLiteral("Vocabulary");
        request.deckName = QStringLiteral("Default");
        const UserFacingError error = awaitError<UserFacingError>(coordinator.saveCardToAnki(request));
        QCOMPARE(error.description(), AppCoordinator::langCardDataMissing);
        QCOMPARE(rig.actionsSince(before), QStringList());
        QVERIFY(rig.anki.addedNotes().isEmpty());
    }

    void openSettingsWithoutDelegateOnlyLogs()
    {
        CoordinatorRig rig;
        rig.start();
        AppCoordinator::appDelegateReference = nullptr;
        rig.coordinator->openSettings();
        QVERIFY(rig.log.contains(QStringLiteral("❌ AppDelegate reference is nil - was it set during app launch?")));
    }

    void vocabularyDraftFillsTheCard()
    {
        CoordinatorRig rig;
        DeckConfiguration german(QStringLiteral("Default"));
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
        QCOMPARE(card->frontText(), QStringLiteral("Haus\nhaʊs\n[Audio: none]"));
        QCOMPARE(card->translation(), std::optional<QString>(QStringLiteral("house")));
        QCOMPARE(coordinator.pendingLangCardLanguageCode(), std::optional<QString>(QStringLiteral("de")));
        QVERIFY(!coordinator.currentGenerationCardType());

        // Saved as the vocabulary note, escaped, and used up.
        await(coordinator.saveCardToAnki(OverlayCoordinator::SaveRequest{
            QStringLiteral("Vocabulary"), card->frontText(), QString(), QStringLiteral("Default"), {}, false, {}}));
        QCOMPARE(rig.anki.addedNotes().first().fields.value(QStringLiteral("Front")), QStringLiteral("Haus<br>haʊs"));
        QVERIFY(!coordinator.currentLangCardData());
    }

    void deckWithoutLanguageOrImageOcclusionTellTheUser()
    {
        CoordinatorRig rig;
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        OverlayViewModel* card = rig.showCard(QStringLiteral("Haus"));
        await(coordinator.regenerateForDeck(QStringLiteral("Haus"), QStringLiteral("Vocabulary"), QStringLiteral("Default")));
        QVERIFY(card->aiError() && card->aiError()->contains(QStringLiteral("No target language configured for deck 'Default'")));
        QVERIFY(rig.backend.functionCalls().isEmpty());

        await(coordinator.languageWorkflows().createImageOcclusionCards(QByteArray("png"), QStringLiteral("Default")));
        QCOMPARE(card->aiError(), std::optional<QString>(AppLanguageWorkflows::imageOcclusionUnavailable));
        QVERIFY(!card->isGenerating());
    }
};

CARDORA_TEST(CoordinatorOverlayTest)
#include "CoordinatorOverlayTest.moc"
