#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace cardora {

class AIService;
class LangCardWorkflow;
class OverlayViewModel;
class OverlayWindow;
class PreferencesManager;
class RecentCardsRefresher;

// Asks the AI for a card's question and answer (first draft, a new draft, a
// draft for another deck, the reverse) and writes it into the card it was
// asked for, never into a later one. Vocabulary cards go to their workflow.
class CardDrafter final : public QObject {
    Q_OBJECT
public:
    static inline const QString characterLimitWarning =
        QStringLiteral("Text exceeds 2000 characters. Only the first 2000 characters will be used.");

    // The collaborators must outlive the drafter.
    CardDrafter(OverlayWindow& overlayWindow, PreferencesManager& preferences, std::shared_ptr<AIService> ai,
                RecentCardsRefresher& recentCards, LangCardWorkflow& langCards, QObject* parent = nullptr);

    QCoro::Task<void> startFlashcardGeneration(QString text);
    QCoro::Task<void> startReverseGeneration();
    QCoro::Task<void> regenerateFlashcard(QString text, QString cardType);
    QCoro::Task<void> regenerateForDeck(QString text, QString cardType, QString deckName);

signals:
    // The card type a draft is under way for, or nothing.
    void currentGenerationCardTypeChanged(const std::optional<QString>& cardType);

private:
    enum class DraftKind { first, redraft, reverse };
    struct Draft {
        DraftKind kind = DraftKind::first;
        QString cardType;
        QString text;
        std::optional<QString> deckName;
        bool reverse = false;
        std::optional<QString> currentQuestion;
        std::optional<QString> currentAnswer;
    };

    void setCurrentGenerationCardType(const std::optional<QString>& cardType);
    // A draft of the text as the card type asks: by the vocabulary road,
    // by the AI backend, or none for an occlusion card.
    QCoro::Task<void> draftText(DraftKind kind, QString text, QString cardType, std::optional<QString> deck);
    QCoro::Task<void> runDraft(Draft draft);
    // Whether a draft started for viewModel may still write into the editor.
    bool draftStillFits(const QPointer<OverlayViewModel>& viewModel, const QString& cardType) const;
    void dropDraft(const QPointer<OverlayViewModel>& viewModel);
    void applyGenerationResult(const QPointer<OverlayViewModel>& viewModel, const QString& question,
                               const QString& answer, const QString& cardType);
    QCoro::Task<void> startLangCardGeneration(QString text, QString deckName);

    OverlayWindow& m_overlayWindow;
    PreferencesManager& m_preferences;
    std::shared_ptr<AIService> m_ai;
    RecentCardsRefresher& m_recentCards;
    LangCardWorkflow& m_langCards;
};

} // namespace cardora
