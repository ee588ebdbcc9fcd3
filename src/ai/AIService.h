#pragma once

#include "ai/AIServiceError.h"
#include "ai/FlashcardResponseCache.h"
#include "ai/OpenRouterResponse.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>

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

    // Settings of the AI session. Qt keeps 6 connections per host and
    // compresses by itself; the memory cache and the session time-outs have
    // no Qt counterpart and are kept as values.
    static constexpr int maxConnectionsPerHost = 6;
    static constexpr int requestTimeoutSeconds = 30;
    static constexpr int resourceTimeoutSeconds = 60;
    static constexpr int edgeRequestTimeoutMs = 60000;
    static constexpr int warmUpTimeoutMs = 5000;
    static constexpr qint64 memoryCacheBytes = 512000;
    static constexpr qint64 diskCacheBytes = 10000000;

    // The one HTTP session of all AI traffic, made on first use and kept for
    // the life of the process.
    static QNetworkAccessManager& urlSession();

    // Opens the connection (TLS included) to the edge function with a cheap
    // OPTIONS request, so the first draft does not pay for it. Logs, never throws.
    static QCoro::Task<void> warmUpConnection(QUrl projectUrl);

    // <project URL>/functions/v1/generate-flashcard; nothing when that is no
    // usable http(s) URL.
    static std::optional<QUrl> edgeFunctionUrl(const QUrl& projectUrl);

    struct EdgeRequest {
        QNetworkRequest request;
        QByteArray body;
    };
    // Throws invalidURL when the project URL is not usable.
    static EdgeRequest makeEdgeFunctionRequest(const QUrl& projectUrl, const QString& anonKey,
                                               const QString& requestType, const QJsonObject& payload,
                                               const QString& accessToken);

    // Reads a finished edge-function reply. failureReport runs before raising
    // for a status other than 200; timingKeys are the "_metadata.performance"
    // members to log. A transport failure throws PlatformError.
    static Reply readEdgeFunctionReply(QNetworkReply* reply, const QByteArray& body,
                                       const std::function<void(int statusCode)>& failureReport,
                                       const QStringList& timingKeys);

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
