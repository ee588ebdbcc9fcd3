/*
 * Turns highlighted text into card drafts and writes them into the overlay. First drafts and
 * redrafts pass through draftText, which sends vocabulary to its own workflow and the other text
 * cards to runDraft; reverse drafts go to runDraft directly. There the deck's settings are
 * gathered, the AI client is awaited and the result is applied, but only if the same card is still
 * shown with the same type. The user can change or close the card during each wait, so state is
 * checked again after it.
 */
#include "app/CardDrafter.h"

#include "ai/AIService.h"
#include "app/RecentCardsRefresher.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "base/Log.h"
#include "language_cards/LangCardWorkflow.h"
#include "model/PreferencesManager.h"
#include "overlay/CardTypes.h"
// OverlayWindow.h needs the complete content view.
#include "overlay/OverlayContentView.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"

namespace cardora {

using namespace cardtypes;

namespace {
QString orNil(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("nil"));
}
} // namespace

CardDrafter::CardDrafter(OverlayWindow& overlayWindow, PreferencesManager& preferences, std::shared_ptr<AIService> ai,
                         RecentCardsRefresher& recentCards, LangCardWorkflow& langCards, QObject* parent)
    : QObject(parent)
    , m_overlayWindow(overlayWindow)
    , m_preferences(preferences)
    , m_ai(std::move(ai))
    , m_recentCards(recentCards)
    , m_langCards(langCards)
{
}

// Nothing is stored: listeners learn of a running draft from this signal alone, so each start has
// to be matched by a nullopt when the draft ends.
void CardDrafter::setCurrentGenerationCardType(const std::optional<QString>& cardType)
{
    emit currentGenerationCardTypeChanged(cardType);
}

QCoro::Task<void> CardDrafter::startFlashcardGeneration(QString text)
{
    OverlayViewModel* viewModel = m_overlayWindow.viewModel();
    if (viewModel) {
        // The limit only sets a warning; the whole text is still drafted. A count equal to the
        // limit gives none, and the else branch clears a warning left by an earlier, longer text.
        if (graphemes::count(text) > AIService::maxTextLength)
            viewModel->setCharacterLimitWarning(characterLimitWarning);
        else
            viewModel->setCharacterLimitWarning(std::nullopt);
    }
    const QString cardType = viewModel ? viewModel->cardType() : basic;
    co_await draftText(DraftKind::first, std::move(text), cardType, m_overlayWindow.selectedDeck());
}

QCoro::Task<void> CardDrafter::draftText(DraftKind kind, QString text, QString cardType, std::optional<QString> deck)
{
    // An occlusion card is drawn from its picture, never from text.
    if (cardType == imageOcclusion)
        co_return;
    // The kind of draft is lost on this path, so a redraft of a vocabulary card runs like a first
    // one. Without a selected deck the name "Default" is passed on.
    if (cardType == vocabulary) {
        co_await startLangCardGeneration(text, deck.value_or(QStringLiteral("Default")));
        co_return;
    }
    Draft draft;
    draft.kind = kind;
    draft.cardType = cardType;
    draft.text = text;
    draft.deckName = deck;
    co_await runDraft(std::move(draft));
}

QCoro::Task<void> CardDrafter::startReverseGeneration()
{
    OverlayViewModel* viewModel = m_overlayWindow.viewModel();
    if (!viewModel) {
        logLine(QStringLiteral("⚠️ No flashcard data available for reverse generation"));
        co_return;
    }
    const QString cardType = viewModel->cardType();
    if (cardType != basic && cardType != basicReversed) {
        logLine(QStringLiteral("⚠️ Reverse mode only supported for Basic cards"));
        co_return;
    }
    if (viewModel->originalHighlightedText.trimmed().isEmpty()) {
        logLine(QStringLiteral("⚠️ No original text for reverse generation"));
        co_return;
    }
    // Both sides are needed, since they are sent along as the pair to reverse. Unlike the source
    // text above they are not trimmed, so a side holding only spaces passes.
    if (viewModel->frontText().isEmpty() || viewModel->backText().isEmpty()) {
        logLine(QStringLiteral("⚠️ Current Q/A empty - cannot reverse"));
        co_return;
    }
    Draft draft;
    draft.kind = DraftKind::reverse;
    draft.cardType = cardType;
    draft.text = viewModel->originalHighlightedText;
    draft.deckName = m_overlayWindow.selectedDeck();
    draft.reverse = true;
    draft.currentQuestion = viewModel->frontText();
    draft.currentAnswer = viewModel->backText();
    co_await runDraft(std::move(draft));
}

QCoro::Task<void> CardDrafter::regenerateFlashcard(QString text, QString cardType)
{
    co_await draftText(DraftKind::redraft, std::move(text), std::move(cardType), m_overlayWindow.selectedDeck());
}

// Takes the deck from the caller instead of asking the window for its selection.
QCoro::Task<void> CardDrafter::regenerateForDeck(QString text, QString cardType, QString deckName)
{
    logLine(QStringLiteral("🤖 Regenerating flashcard with deck: ") + deckName);
    co_await draftText(DraftKind::redraft, std::move(text), std::move(cardType), deckName);
}

// True only while the view model is alive, is the one on show and has kept its type. A draft begun
// with no card on show fails this as well, so runDraft ends before it asks the AI.
bool CardDrafter::draftStillFits(const QPointer<OverlayViewModel>& viewModel, const QString& cardType) const
{
    return viewModel && m_overlayWindow.viewModel() == viewModel.data() && viewModel->cardType() == cardType;
}

void CardDrafter::dropDraft(const QPointer<OverlayViewModel>& viewModel)
{
    setCurrentGenerationCardType(std::nullopt);
    // Only the card the draft was asked for; a newer card keeps its own state.
    if (viewModel && m_overlayWindow.viewModel() == viewModel.data()) {
        viewModel->setIsGenerating(false);
        viewModel->setAiError(std::nullopt);
    }
}

QCoro::Task<void> CardDrafter::runDraft(Draft draft)
{
    // This coroutine can outlive both objects. After each co_await, self must be tested before a
    // member is used, because a destroyed drafter leaves this dangling; the QPointer to the view
    // model turns null in the same way.
    QPointer<CardDrafter> self(this);
    // The draft belongs to the card shown now; it never writes into a later one.
    QPointer<OverlayViewModel> viewModel = m_overlayWindow.viewModel();
    const QString type = draft.cardType;

    setCurrentGenerationCardType(type);
    if (viewModel) {
        viewModel->setIsGenerating(true);
        viewModel->setAiError(std::nullopt);
    }

    std::optional<QString> deckName;
    std::optional<DeckConfiguration> configuration;
    // For these types deckName and configuration stay empty even when the draft names a deck, so
    // the request carries no deck settings.
    const bool languageType = type == vocabulary || type == grammar;
    if (!languageType && draft.deckName) {
        deckName = draft.deckName;
        configuration = m_preferences.getDeckConfiguration(*deckName);
        // Waits only when the deck wants recent cards and has none cached. If the refresh brings
        // nothing, the draft goes on with the settings already read and their empty cache.
        if (configuration && configuration->useRecentCards && configuration->cachedRecentCards.isEmpty()) {
            logLine(QStringLiteral("⚠️ [RAG] Cache empty, fetching recent cards synchronously..."));
            std::optional<DeckConfiguration> refreshed = co_await m_recentCards.refresh(*deckName);
            if (!self)
                co_return;
            if (refreshed)
                configuration = std::move(refreshed);
        }
    }

    const bool reverse = draft.kind == DraftKind::reverse;
    const QString cancelledPrefix = reverse ? QStringLiteral("🛑 Reverse generation cancelled - card type changed")
                                            : QStringLiteral("🛑 Generation cancelled - card type changed");
    const auto currentType = [this]() -> std::optional<QString> {
        if (OverlayViewModel* shown = m_overlayWindow.viewModel())
            return shown->cardType();
        return std::nullopt;
    };

    // Catches a change made during the refresh before a request is spent: a draft begun as basic
    // whose card has since become grammar stops here.
    if (!draftStillFits(viewModel, type)) {
        logLine(cancelledPrefix + QStringLiteral(" from ") + type + QStringLiteral(" to ") + orNil(currentType()));
        dropDraft(viewModel);
        co_return;
    }

    if (draft.kind == DraftKind::first)
        logLine(QStringLiteral("🤖 [AI] Generating flashcard for cardType: ") + type
                + QStringLiteral(", deckName: ") + deckName.value_or(QStringLiteral("none")));

    // The client lives until its answer is in, whatever happens to us.
    const std::shared_ptr<AIService> ai = m_ai;
    AIService::Flashcard card;
    try {
        // The draft is a by-value parameter and lives in the coroutine frame, so its strings stay
        // valid until the answer is in. The last argument is true for redrafts only.
        card = co_await ai->generateFlashcard(draft.text, deckName, configuration, type, draft.reverse,
                                              draft.currentQuestion, draft.currentAnswer,
                                              draft.kind == DraftKind::redraft);
    } catch (const std::exception& error) {
        if (!self)
            co_return;
        const QString description = describeError(error);
        const QString prefix = reverse ? QStringLiteral("❌ AI reverse generation failed: ")
            : draft.kind == DraftKind::first ? QStringLiteral("❌ AI generation failed: ")
                                             : QStringLiteral("❌ AI regeneration failed: ");
        logLine(prefix + description);
        // The type is not compared here: the card that asked gets the error even if its type has
        // changed, while a newer card is left untouched. Without the reset the card would go on
        // showing a draft in progress.
        if (viewModel && m_overlayWindow.viewModel() == viewModel.data()) {
            viewModel->setIsGenerating(false);
            viewModel->setAiError(description);
        }
        setCurrentGenerationCardType(std::nullopt);
        co_return;
    }
    if (!self)
        co_return;

    if (!draftStillFits(viewModel, type)) {
        // Separates two reasons for the log: the same card has a new type, or it is no longer the
        // one on show. dropDraft handles both.
        if (viewModel && m_overlayWindow.viewModel() == viewModel.data())
            logLine(cancelledPrefix + QStringLiteral(" before UI update from ") + type + QStringLiteral(" to ")
                    + orNil(currentType()));
        else
            logLine(cancelledPrefix + QStringLiteral(" before UI update from ") + type
                    + QStringLiteral(" to nil - the card it was drafted for is gone"));
        dropDraft(viewModel);
        co_return;
    }
    applyGenerationResult(viewModel, card.question, card.answer, type);
}

void CardDrafter::applyGenerationResult(const QPointer<OverlayViewModel>& viewModel, const QString& question,
                                           const QString& answer, const QString& cardType)
{
    // Reached from runDraft with no wait after its last check, so the card still fits. The view
    // model is passed along to name the card the text is meant for.
    m_overlayWindow.updateContent(question, answer, viewModel.data());
    if (viewModel) {
        viewModel->setIsGenerating(false);
        viewModel->setAiError(std::nullopt);
    }
    m_overlayWindow.markAIGenerated(true, viewModel.data());
    // Tested again because the calls into the window come in between, and the QPointer would be
    // null had the view model been deleted there.
    if (viewModel)
        viewModel->aiGeneratedCardType = cardType;
    setCurrentGenerationCardType(std::nullopt);
    logLine(QStringLiteral("✅ [AI] Draft applied for cardType: ") + cardType);
}

QCoro::Task<void> CardDrafter::startLangCardGeneration(QString text, QString deckName)
{
    // The workflow guards itself and the card it drafts for.
    co_await m_langCards.startLangCardGeneration(std::move(text), std::move(deckName));
}

} // namespace cardora
