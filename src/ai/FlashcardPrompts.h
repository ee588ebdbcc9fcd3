#pragma once

#include <QString>

#include <optional>

namespace cardora {

// The prompt pieces of a flashcard draft and how they are put together. The
// texts are fixed: the edge function passes them to the model as they are.
class FlashcardPrompts {
public:
    static const QString& clozeRoleText();
    static const QString& basicRoleText();
    static const QString& questionPatternsText();
    static const QString& clozeListHandlingText();
    static const QString& clozeOutputFormatText();
    static const QString& basicOutputFormatText();
    static const QString& reverseModeText();
    static const QString& userPromptText();
    static const QString& reverseUserPromptText();

    // Only the exact card type "Cloze" gets the cloze pieces; the reverse
    // flag changes only the other types' prompt. An empty deck context adds
    // nothing, not even its separating empty line.
    static QString systemPrompt(const QString& cardType, const QString& deckContext, bool isReverse);

    // The reverse form needs both the current question and answer (empty
    // texts count); otherwise the ordinary form carries the text.
    static QString userPrompt(const QString& text, bool isReverse,
                              const std::optional<QString>& currentQuestion,
                              const std::optional<QString>& currentAnswer);
};

} // namespace cardora
