#pragma once

#include "ai/AIServiceError.h"
#include "ai/FlashcardResponseCache.h"
#include "ai/OpenRouterResponse.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace cardora {

// The client through which the app asks the AI for card text. Every request
// goes to the backend's "generate-flashcard" edge function; the model key
// stays on the backend.
class AIService {
public:
    struct Flashcard {
        QString question;
        QString answer;
        friend bool operator==(const Flashcard&, const Flashcard&) = default;
    };

    struct LangCard {
        QString baseForm;
        QString transcription; // IPA, or Pinyin for Chinese
        QString translation;
        friend bool operator==(const LangCard&, const LangCard&) = default;
    };

    struct Reply {
        QString text; // at most maxReplyLength user-perceived characters
        std::optional<OpenRouterUsage> usage;
    };

    static constexpr qsizetype maxTextLength = 2000;

    // Reading the model's answers. Both accept whatever comes back; missing
    // labels give empty texts.
    static Flashcard parseFlashcardResponse(const QString& reply);
    static LangCard parseLangCardResponse(const QString& reply);
    // Whether a grouping answer says yes: it must begin with the word YES.
    static bool groupingAnswerIsYes(const QString& reply);

    // The error for an edge-function status other than 200.
    static AIServiceError errorForStatus(int statusCode, const QByteArray& body);

    // "Pinyin" for exactly "zh", "IPA" otherwise.
    static QString phoneticFormat(const QString& languageCode);
};

} // namespace cardora
