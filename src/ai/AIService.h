#pragma once

#include "ai/AIServiceError.h"
#include "ai/AnalyticsService.h"
#include "ai/FlashcardResponseCache.h"
#include "ai/OpenRouterResponse.h"
#include "model/DeckConfiguration.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace cardora {

class PreferencesManager;
class SupabaseService;

// The client through which the app asks the AI for card text. Every request
// goes to the backend's "generate-flashcard" edge function; the model key
// stays on the backend. Every request copies what it needs before it first
// waits (the account as a QPointer, the HTTP client, the cache, the
// analytics reporter), so the instance may be destroyed while requests run;
// a request whose account service is gone fails as signed out.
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

    AIService(SupabaseService& account, PreferencesManager& preferences, AnalyticsService& analytics,
              HttpClient& http = HttpClient::process());
    ~AIService();
    AIService(const AIService&) = delete;
    AIService& operator=(const AIService&) = delete;

    // Raises missingAPIKey when nobody is signed in, once the stored session
    // is known. Every request checks this first, before its input.
    static QCoro::Task<void> ensureSignedIn(QPointer<SupabaseService> account);

    // Drafts a card from captured text: question and answer, or the cloze
    // text for "Cloze". A reversed card asks for the complementary
    // information. Drafts are answered from the five-minute cache, except a
    // reversed card and a regenerate (a new draft of the same text asked for
    // on purpose). Every failure is an AIServiceError.
    QCoro::Task<Flashcard> generateFlashcard(QString text, std::optional<QString> deckName,
                                             std::optional<DeckConfiguration> deckConfiguration, QString cardType,
                                             bool isReverse = false, std::optional<QString> currentQuestion = {},
                                             std::optional<QString> currentAnswer = {}, bool regenerate = false);

    // Base form, transcription and translation of a word for a vocabulary card.
    QCoro::Task<LangCard> generateLangCard(QString word, QString languageCode);
    // The dictionary form of a word or phrase.
    QCoro::Task<QString> extractBaseForm(QString word, QString languageCode);
    // Whether two labels found in an image form one label.
    QCoro::Task<bool> validateGrouping(QString label1, QString label2);

    // This instance's cache of recent drafts.
    FlashcardResponseCache& responseCache() { return *m_cache; }

    // The English name of a study language; an unknown code in upper case.
    static QString languageName(const QString& languageCode);

    // Settings of the AI requests. Qt keeps 6 connections per host and
    // compresses by itself. A request fails when no byte moves for 30 s, or
    // when its whole exchange takes longer than 60 s.
    static constexpr int maxConnectionsPerHost = 6;
    static constexpr int requestTimeoutSeconds = 30;
    static constexpr int resourceTimeoutSeconds = 60;
    static constexpr int warmUpTimeoutMs = 5000;
    static HttpOptions defaultRequestOptions();
    const HttpOptions& requestOptions() const { return m_requestOptions; }
    void setRequestOptions(const HttpOptions& options) { m_requestOptions = options; }

    // The HTTP client all of this instance's AI traffic goes through.
    HttpClient& urlSession() { return *m_http; }

    // Opens the connection (TLS included) to the edge function with a cheap
    // OPTIONS request, so the first draft does not pay for it. Logs, never throws.
    QCoro::Task<void> warmUpConnection(QUrl projectUrl);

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

    // Reads an edge-function answer. failureReport runs before raising
    // for a status other than 200, with the error about to be raised;
    // timingKeys are the "_metadata.performance" members to log.
    using FailureReport = std::function<void(int statusCode, const AIServiceError& raised)>;
    static Reply readEdgeFunctionReply(const HttpAnswer& answer, const FailureReport& failureReport,
                                       const QStringList& timingKeys);
    // What a request raises when no HTTP answer came (HttpError): the
    // network-error sentence; an answer that is no HTTP answer is
    // invalidResponse.
    static AIServiceError transportError(const HttpError& error);

    // Reading the model's answers. Both accept whatever comes back; missing
    // labels give empty texts.
    static Flashcard parseFlashcardResponse(const QString& reply);
    static LangCard parseLangCardResponse(const QString& reply);

    // The error for an edge-function status other than 200.
    static AIServiceError errorForStatus(int statusCode, const QByteArray& body);

    // What a failed draft raises: an AIServiceError unchanged, a transport
    // failure (also one met while refreshing the session) as networkError,
    // an account error mapped to its AI counterpart, anything else apiError
    // 500 with the error's own description.
    static AIServiceError flashcardError(const std::exception& error);

    // "Pinyin" for exactly "zh", "IPA" otherwise.
    static QString phoneticFormat(const QString& languageCode);

private:
    // What a request uses after its first suspension.
    struct Context {
        QPointer<SupabaseService> account;
        QPointer<HttpClient> http;
        HttpOptions options;
        std::shared_ptr<FlashcardResponseCache> cache;
        AnalyticsService analytics;
    };
    Context context();
    static QCoro::Task<HttpAnswer> post(const Context& context, const EdgeRequest& edge);

    static QCoro::Task<Flashcard> requestFlashcard(Context context, QString text, QString systemPrompt,
                                                   QString userPrompt, std::optional<QString> deckName,
                                                   QString cardType, bool useCache, bool storeInCache);
    static QCoro::Task<QString> callEdgeFunction(Context context, QString requestType, QJsonObject payload);
    static QCoro::Task<void> refreshProfileCacheWhenStale(QPointer<SupabaseService> account);
    // The word as sent: checked for emptiness, cut to maxTextLength.
    static QString checkedWord(const QString& word);

    QPointer<SupabaseService> m_account;
    PreferencesManager* m_preferences;
    AnalyticsService* m_analytics;
    std::shared_ptr<FlashcardResponseCache> m_cache;
    QPointer<HttpClient> m_http;
    HttpOptions m_requestOptions = defaultRequestOptions();
};

} // namespace cardora
