/*
 * Runs a real AppCoordinator against a stub Anki and a stub AI backend and checks how an AI draft
 * is asked for, applied, refused or dropped. Each test builds its own CoordinatorRig, sets the
 * preferences before start-up, opens a card, and then reads the card, the log and the request the
 * backend received. With AI generation switched on, opening the card starts the draft; with it
 * off, the test calls the coordinator's task itself, so a queued reply goes to that call. Tests of
 * late answers run the task detached, wait until the backend has the request, change or close the
 * card, and then release the held reply.
 */
#include "CoordinatorRig.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "base/DetachedTask.h"

#include <QJsonArray>
#include <QSignalSpy>

using namespace cardora;
using namespace cardora::test;

namespace {
// A draft the backend holds until the test releases it, so the user can act meanwhile.
StubResponse lateDraft(const QString& question, const QString& answer)
{
    // The reply text has the same two-part form that CoordinatorRig::enqueueDraft() queues, but
    // built by hand so that it can be held. For "old basic" and "stale" the content is "QUESTION:
    // old basic\nANSWER: stale", placed in choices[0].message.
    const QJsonObject message{{"content", QStringLiteral("QUESTION: ") + question + QStringLiteral("\nANSWER: ") + answer}};
    StubResponse response = StubResponse::json(QJsonObject{{"choices", QJsonArray{QJsonObject{{"message", message}}}}});
    // A held reply stays in the stub server until releaseHeld(), while the request itself is
    // already recorded. That gives a test a definite moment at which the draft is under way.
    response.held = true;
    return response;
}

// The arguments of a function call sit in a nested object. If it were absent, toObject() would
// give an empty object, and the comparisons on its values would fail instead of crashing.
QJsonObject payload(const StubRequest& call)
{
    return call.json().value(QStringLiteral("payload")).toObject();
}
} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row, here with a fresh rig each time.
class CoordinatorDraftTest : public QObject {
    Q_OBJECT
private slots:
    // The whole path with AI on: the capture alone leads to a request and to a filled card,
    // without the test calling a generation method.
    void hotkeyDraftsTheCapturedText()
    {
        CoordinatorRig rig;
        rig.setPreferences(true, QStringLiteral("Basic"));
        // Queued before the card is opened, because the draft goes out as part of the capture and
        // the test gets no later chance to prepare the answer.
        rig.enqueueDraft(QStringLiteral("What is mitosis?"), QStringLiteral("Cell division"));
        AppCoordinator& coordinator = rig.startConnected();
        QSignalSpy generation(&coordinator, &AppCoordinator::currentGenerationCardTypeChanged);
        OverlayViewModel* card = rig.showCard(QStringLiteral("mitosis is cell division"));
        QVERIFY(card);
        // showCard() returns as soon as the card is visible, so the draft is waited for here. The
        // checks that follow do not wait: the answer side, the flags and the cleared generation
        // type must be in place once the new front is seen.
        QTRY_COMPARE_WITH_TIMEOUT(card->frontText(), QStringLiteral("What is mitosis?"), waitLimitMs);
        QCOMPARE(card->backText(), QStringLiteral("Cell division"));
        QVERIFY(card->hasAIGenerated());
        QCOMPARE(card->aiGeneratedCardType, std::optional<QString>(QStringLiteral("Basic")));
        QVERIFY(!card->isGenerating());
        QVERIFY(!card->aiError());
        QVERIFY(!coordinator.currentGenerationCardType());
        QCOMPARE(generation.size(), 2); // "Basic", then none
        // The request carries the captured text, not the drafted question, together with the card
        // type and the deck the card was opened for.
        const QJsonObject sent = payload(rig.backend.functionCalls().first());
        QCOMPARE(sent.value("text").toString(), QStringLiteral("mitosis is cell division"));
        QCOMPARE(sent.value("cardType").toString(), QStringLiteral("Basic"));
        QCOMPARE(sent.value("deckName").toString(), QStringLiteral("Default"));
    }

    // The first row switches AI off for a type that is drafted otherwise; the other two leave AI
    // on and pick a type for which the capture alone starts no draft.
    void noDraftForTheseSettings_data()
    {
        QTest::addColumn<bool>("aiEnabled");
        QTest::addColumn<QString>("cardType");
        QTest::newRow("AI off") << false << QStringLiteral("Basic");
        QTest::newRow("Grammar") << true << QStringLiteral("Grammar");
        QTest::newRow("Image Occlusion") << true << QStringLiteral("Image Occlusion");
    }
    void noDraftForTheseSettings()
    {
        QFETCH(bool, aiEnabled);
        QFETCH(QString, cardType);
        CoordinatorRig rig;
        // The deck offers every type: a study language, and Anki has the
        // image-occlusion note type.
        DeckConfiguration german(QStringLiteral("Default"));
        german.targetLanguage = QStringLiteral("de");
        rig.preferences->saveDeckConfiguration(german);
        rig.anki.addModel(QStringLiteral("Image Occlusion Enhanced"), {QStringLiteral("Image")});
        // AI stays off for the first showing, so that this press sends nothing and the backend's
        // call list is still empty when the row's own settings are applied.
        rig.setPreferences(false, QStringLiteral("Basic"));
        rig.startConnected();
        // The editor learns of the note type at its first showing.
        QVERIFY(rig.showCard(QStringLiteral("first")));
        QTRY_VERIFY_WITH_TIMEOUT(rig.coordinator->overlayWindow()->imageOcclusionAvailable(), waitLimitMs);

        rig.setPreferences(aiEnabled, cardType);
        OverlayViewModel* card = rig.showCard(QStringLiteral("some text"));
        QVERIFY(card);
        // Had the editor fallen back to another type, the row would be checking the wrong case, so
        // the type is confirmed before the absence of a draft.
        QCOMPARE(card->cardType(), cardType);
        // Barrier: the press's connection check, started after the draft would be.
        QTRY_COMPARE_WITH_TIMEOUT(rig.anki.actions().count(QStringLiteral("version")), 3, waitLimitMs);
        // The count of three is made up of one version request from start-up and one from each of
        // the two presses.
        QVERIFY(rig.backend.functionCalls().isEmpty());
        // The log is checked as well, because a draft that began and stopped before sending would
        // leave the call list empty too.
        QVERIFY(!rig.log.contains(QStringLiteral("🤖 [AI] Generating flashcard")));
    }

    // The two rows sit on either side of the limit: 2000 characters pass without a warning and
    // 2001 is the first length that warns.
    void characterLimitWarning_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("warned");
        QTest::newRow("2000") << 2000 << false;
        QTest::newRow("2001") << 2001 << true;
    }
    void characterLimitWarning()
    {
        QFETCH(int, length);
        QFETCH(bool, warned);
        CoordinatorRig rig;
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        const QString text(length, u'x');
        OverlayViewModel* card = rig.showCard(text);
        rig.enqueueDraft(QStringLiteral("q"), QStringLiteral("a"));
        // Awaited to its end, so the warning and the number of calls can be read at once, and the
        // warning is shown to outlast the finished draft.
        await(coordinator.startFlashcardGeneration(text));
        QCOMPARE(card->characterLimitWarning().has_value(), warned);
        // In the 2000 row the optional is empty and must not be dereferenced.
        if (warned)
            QCOMPARE(*card->characterLimitWarning(), AppCoordinator::characterLimitWarning);
        // The whole text goes to the AI client, which cuts it itself.
        QCOMPARE(rig.backend.functionCalls().size(), 1);
    }

    // A draft that fails ends as a message on the card. The awaited task itself completes
    // normally, so callers see no exception.
    void failedDraftShowsTheErrorAndKeepsTheFields()
    {
        // The backend knows the user, but no session is stored, which makes the AI request fail
        // with the sign-in message.
        CoordinatorRig rig(false);
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        OverlayViewModel* card = rig.showCard(QStringLiteral("keep me"));
        await(coordinator.regenerateFlashcard(QStringLiteral("keep me"), QStringLiteral("Basic")));
        QCOMPARE(card->aiError(), std::optional<QString>(
            QStringLiteral("Please sign in to use AI features. Go to Settings to create an account.")));
        QVERIFY(!card->isGenerating());
        QCOMPARE(card->frontText(), QStringLiteral("keep me"));
        // A failure has to end the generation just as a success does, leaving no type marked as
        // being generated.
        QVERIFY(!coordinator.currentGenerationCardType());
        QVERIFY(rig.log.contains(QStringLiteral("❌ AI regeneration failed: Please sign in")));
    }

    // Each row breaks one condition and keeps the other two valid, so the logged line tells which
    // guard stopped the call. The blank capture holds three spaces and a line break: white space
    // alone counts as no text.
    void reverseDraftGuards_data()
    {
        QTest::addColumn<QString>("cardType");
        QTest::addColumn<QString>("captured");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("line");
        QTest::newRow("cloze") << "Cloze" << "text" << "answer" << "⚠️ Reverse mode only supported for Basic cards";
        QTest::newRow("blank capture") << "Basic" << "   \n" << "answer" << "⚠️ No original text for reverse generation";
        QTest::newRow("empty answer") << "Basic" << "text" << "" << "⚠️ Current Q/A empty - cannot reverse";
    }
    void reverseDraftGuards()
    {
        QFETCH(QString, cardType);
        QFETCH(QString, captured);
        QFETCH(QString, back);
        QFETCH(QString, line);
        CoordinatorRig rig;
        rig.setPreferences(false, cardType);
        AppCoordinator& coordinator = rig.startConnected();
        OverlayViewModel* card = rig.showCard(captured);
        // The question is filled in every row. In the last one only the answer is missing, which
        // shows that one empty side is enough to refuse.
        card->setFrontText(QStringLiteral("question"));
        card->setBackText(back);
        await(coordinator.startReverseGeneration());
        QVERIFY(rig.log.contains(line));
        // The guards act before anything is sent, and the question typed into the card is left as
        // it was.
        QVERIFY(rig.backend.functionCalls().isEmpty());
        QCOMPARE(card->frontText(), QStringLiteral("question"));
    }

    // A reverse draft turns the card round: "Capital of France?" with "Paris" becomes "Paris is
    // the capital of?" with "France". The request still uses the original capture as its text and
    // adds the present question to the prompt.
    void reverseDraftSendsTheCurrentCard()
    {
        CoordinatorRig rig;
        // This type passes the guard for Basic cards that turns Cloze away, and the draft is
        // recorded under its full name.
        rig.setPreferences(false, QStringLiteral("Basic (and reversed)"));
        AppCoordinator& coordinator = rig.startConnected();
        OverlayViewModel* card = rig.showCard(QStringLiteral("Paris is the capital of France"));
        // Typed by hand and different from the capture, so finding this question in the prompt
        // proves that it was read from the card's fields.
        card->setFrontText(QStringLiteral("Capital of France?"));
        card->setBackText(QStringLiteral("Paris"));
        rig.enqueueDraft(QStringLiteral("Paris is the capital of?"), QStringLiteral("France"));
        await(coordinator.startReverseGeneration());
        QCOMPARE(card->frontText(), QStringLiteral("Paris is the capital of?"));
        QCOMPARE(card->backText(), QStringLiteral("France"));
        QCOMPARE(card->aiGeneratedCardType, std::optional<QString>(QStringLiteral("Basic (and reversed)")));
        const QJsonObject sent = payload(rig.backend.functionCalls().first());
        QCOMPARE(sent.value("text").toString(), QStringLiteral("Paris is the capital of France"));
        // The reverse prompt carries the card as it is.
        QVERIFY(sent.value("customUserPrompt").toString().contains(QStringLiteral("Capital of France?")));
    }

    void redraftForAnotherDeckUsesItsRecentCards()
    {
        CoordinatorRig rig;
        rig.setPreferences(false, QStringLiteral("Basic"));
        rig.anki.addDeck(QStringLiteral("Biology"));
        // The front has markup on purpose: "<b>Organelle</b> of energy?" has to reach the prompt
        // as "Organelle of energy?", with the tags removed.
        rig.anki.addNote(QStringLiteral("Biology"), QStringLiteral("Basic"),
                         {{"Front", "<b>Organelle</b> of energy?"}, {"Back", "Mitochondrion<br>"}});
        AppCoordinator& coordinator = rig.startConnected();
        rig.preferences->saveDeckConfiguration(DeckConfiguration(QStringLiteral("Biology")));
        OverlayViewModel* card = rig.showCard(QStringLiteral("ATP synthesis"));
        QVERIFY(card);
        rig.enqueueDraft(QStringLiteral("Where is ATP made?"), QStringLiteral("Mitochondria"));
        // Anki's action list also holds the traffic of start-up and of the showing. Marking its
        // length here keeps those earlier reads from satisfying the check for notesInfo.
        const qsizetype before = rig.anki.actions().size();
        await(coordinator.regenerateForDeck(QStringLiteral("ATP synthesis"), QStringLiteral("Basic"), QStringLiteral("Biology")));
        QVERIFY(rig.log.contains(QStringLiteral("🤖 Regenerating flashcard with deck: Biology")));
        QVERIFY(rig.log.contains(QStringLiteral("⚠️ [RAG] Cache empty, fetching recent cards synchronously...")));
        // The deck's newest notes are read before the request goes out.
        const QStringList actions = rig.actionsSince(before);
        QVERIFY(actions.contains(QStringLiteral("notesInfo")));
        QCOMPARE(card->frontText(), QStringLiteral("Where is ATP made?"));
        const QJsonObject sent = payload(rig.backend.functionCalls().last());
        QCOMPARE(sent.value("deckName").toString(), QStringLiteral("Biology"));
        QVERIFY(sent.value("customSystemPrompt").toString().contains(QStringLiteral("Organelle of energy?")));
    }

    // The type is compared again when the answer arrives. A Basic draft must not be written into a
    // card the user has meanwhile turned into Cloze.
    void draftForAChangedCardTypeIsDropped()
    {
        CoordinatorRig rig;
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        OverlayViewModel* card = rig.showCard(QStringLiteral("photosynthesis"));
        rig.backend.enqueueFunctionReply(lateDraft(QStringLiteral("old basic"), QStringLiteral("stale")));
        bool done = false;
        // The coroutine reaches coordinator and done through the lambda's references, so the
        // lambda and both variables have to outlive it. The later wait for done keeps the test
        // from moving on before the task has ended.
        auto draft = [&]() -> QCoro::Task<void> {
            co_await coordinator.regenerateFlashcard(QStringLiteral("photosynthesis"), QStringLiteral("Basic"));
            done = true;
        };
        startDetached(draft(), QStringLiteral("draft"));
        // Without this wait the type could change before the request is sent, and the test would
        // no longer cover an answer that is already on its way.
        QTRY_COMPARE_WITH_TIMEOUT(rig.backend.functionCalls().size(), 1, waitLimitMs);
        card->setCardType(QStringLiteral("Cloze"));
        // The returned count of 1 confirms that the answer was still held back when the type
        // changed.
        QCOMPARE(rig.backend.server().releaseHeld(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(done, waitLimitMs);
        QCOMPARE(card->frontText(), QStringLiteral("photosynthesis"));
        // Dropping the draft also ends it: no AI mark, no busy state and no generation type may
        // remain.
        QVERIFY(!card->hasAIGenerated());
        QVERIFY(!card->isGenerating());
        QVERIFY(!coordinator.currentGenerationCardType());
        QVERIFY(rig.log.contains(
            QStringLiteral("🛑 Generation cancelled - card type changed before UI update from Basic to Cloze")));
    }

    // A slow draft for the previous card arrives while a new card of the same
    // type is open: it is dropped, never written into the new card.
    void lateDraftOfAnEarlierCardNeverFillsTheNewOne()
    {
        CoordinatorRig rig;
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        QVERIFY(rig.showCard(QStringLiteral("first card")));
        rig.backend.enqueueFunctionReply(lateDraft(QStringLiteral("about the first card"), QStringLiteral("old")));
        bool done = false;
        auto draft = [&]() -> QCoro::Task<void> {
            co_await coordinator.regenerateFlashcard(QStringLiteral("first card"), QStringLiteral("Basic"));
            done = true;
        };
        startDetached(draft(), QStringLiteral("draft"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.backend.functionCalls().size(), 1, waitLimitMs);

        coordinator.dismissOverlay();
        OverlayViewModel* second = rig.showCard(QStringLiteral("second card"));
        QVERIFY(second);
        // Both cards being Basic matters: the type comparison that stops the draft in the test
        // above would let this one through, so the draft has to be tied to the card itself.
        QCOMPARE(second->cardType(), QStringLiteral("Basic"));
        QCOMPARE(rig.backend.server().releaseHeld(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(done, waitLimitMs);
        QCOMPARE(second->frontText(), QStringLiteral("second card"));
        // A capture fills the front and leaves the back empty, so any text here would have come
        // from the old draft.
        QCOMPARE(second->backText(), QString());
        QVERIFY(!second->hasAIGenerated());
        QVERIFY(!second->aiGeneratedCardType);
        QVERIFY(!rig.log.contains(QStringLiteral("✅ [AI] Draft applied")));
        QVERIFY(!coordinator.currentGenerationCardType());

        // A draft asked for the new card still lands in it.
        rig.enqueueDraft(QStringLiteral("about the second card"), QStringLiteral("new"));
        // Shows that dropping the earlier draft left nothing behind that blocks the next one.
        await(coordinator.regenerateFlashcard(QStringLiteral("second card"), QStringLiteral("Basic")));
        QCOMPARE(second->frontText(), QStringLiteral("about the second card"));
    }

    // With the overlay closed there is no card to write to. The late answer must end quietly,
    // without bringing a card back.
    void draftWhileTheOverlayIsClosedWritesNothing()
    {
        CoordinatorRig rig;
        rig.setPreferences(false, QStringLiteral("Basic"));
        AppCoordinator& coordinator = rig.startConnected();
        QVERIFY(rig.showCard(QStringLiteral("gone soon")));
        rig.backend.enqueueFunctionReply(lateDraft(QStringLiteral("late"), QStringLiteral("late")));
        bool done = false;
        auto draft = [&]() -> QCoro::Task<void> {
            co_await coordinator.regenerateFlashcard(QStringLiteral("gone soon"), QStringLiteral("Basic"));
            done = true;
        };
        startDetached(draft(), QStringLiteral("draft"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.backend.functionCalls().size(), 1, waitLimitMs);
        coordinator.dismissOverlay();
        // A count of 1 shows that the answer had not yet gone out when the overlay was closed.
        QCOMPARE(rig.backend.server().releaseHeld(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(done, waitLimitMs);
        QVERIFY(!rig.card());
        QVERIFY(!coordinator.currentGenerationCardType());
        QVERIFY(!rig.log.contains(QStringLiteral("✅ [AI] Draft applied")));
    }
};

// The .moc include that follows is needed because Q_OBJECT stands in a .cpp file; without it the
// class would lack its meta-object code.
CARDORA_TEST(CoordinatorDraftTest)
#include "CoordinatorDraftTest.moc"
