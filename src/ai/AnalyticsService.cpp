/*
 * Turns the outcome of an AI request into a named event with a property map and hands it to a
 * capture function. Both tracking methods first ask the profile check and return silently, without
 * event or log line, when it says no. The property map and the mapping from HTTP status to failure
 * are static and touch no state, so they can be used without an account or a client. The two
 * stored functions are the object's whole state, which is why copies behave alike.
 */
#include "ai/AnalyticsService.h"

#include "account/SupabaseService.h"
#include "platform/AnalyticsClient.h"
#include "base/Log.h"

#include <QJsonObject>
#include <QPointer>

namespace cardora {

// The lambdas outlive this call and may be copied with the service, so they hold QPointers, which
// turn null when the object is destroyed. A plain reference would dangle. The account lambda then
// reports no profile, and the capture lambda drops the event.
AnalyticsService::AnalyticsService(SupabaseService& account, AnalyticsClient& client)
    : AnalyticsService(
        [account = QPointer<SupabaseService>(&account)] { return account && account->userProfile().has_value(); },
        [client = QPointer<AnalyticsClient>(&client)](const QString& event, const QVariantMap& properties) {
            if (client)
                client->capture(event, QJsonObject::fromVariantMap(properties));
        })
{
}

AnalyticsService::AnalyticsService(ProfileLoaded profileLoaded, Capture capture)
    : m_profileLoaded(std::move(profileLoaded))
    , m_capture(std::move(capture))
{
}

// Optional values are left out of the map when absent, so a missing count can be told apart from a
// real 0.
QVariantMap AnalyticsService::completedProperties(const QString& requestType, const QString& cardType,
                                                  qint64 responseTimeMs, const std::optional<OpenRouterUsage>& usage,
                                                  const std::optional<FlashcardDetails>& flashcard)
{
    QVariantMap properties{
        {QStringLiteral("request_type"), requestType},
        {QStringLiteral("card_type"), cardType},
        {QStringLiteral("model"), model},
        {QStringLiteral("response_time_ms"), QVariant::fromValue<qint64>(responseTimeMs)},
        {QStringLiteral("success"), true},
        {QStringLiteral("reverse_card"), false},
    };
    if (usage) {
        if (usage->promptTokens)
            properties.insert(QStringLiteral("prompt_tokens"), QVariant::fromValue<qint64>(*usage->promptTokens));
        if (usage->completionTokens)
            properties.insert(QStringLiteral("completion_tokens"), QVariant::fromValue<qint64>(*usage->completionTokens));
        if (usage->totalTokens)
            properties.insert(QStringLiteral("total_tokens"), QVariant::fromValue<qint64>(*usage->totalTokens));
        if (usage->promptTokens && usage->completionTokens) {
            // Prices are per million tokens: 2,000,000 prompt and 1,000,000 completion tokens give
            // 0.3 + 0.15 = 0.45. Both counts must be known, because a cost from one of them would
            // look complete while being too low.
            const double cost = (double(*usage->completionTokens) / 1000000.0) * outputCostPer1MTokens
                + (double(*usage->promptTokens) / 1000000.0) * inputCostPer1MTokens;
            properties.insert(QStringLiteral("estimated_cost_usd"), cost);
        }
    }
    if (flashcard) {
        if (flashcard->deckName)
            properties.insert(QStringLiteral("deck_name"), *flashcard->deckName);
        properties.insert(QStringLiteral("text_length"), QVariant::fromValue<qint64>(flashcard->textLength));
    }
    return properties;
}

void AnalyticsService::trackAIRequestCompleted(const QString& requestType, const QString& cardType,
                                               qint64 responseTimeMs, const std::optional<OpenRouterUsage>& usage,
                                               const std::optional<FlashcardDetails>& flashcard) const
{
    // An empty std::function throws when called, so it is tested first; a service without a
    // profile check sends nothing.
    if (!m_profileLoaded || !m_profileLoaded())
        return;
    const QVariantMap properties = completedProperties(requestType, cardType, responseTimeMs, usage, flashcard);
    if (m_capture)
        m_capture(QStringLiteral("ai_request_completed"), properties);
    // The log line needs a number, so an unknown total prints as 0 here, although the event itself
    // omits "total_tokens".
    const qint64 totalTokens = usage && usage->totalTokens ? *usage->totalTokens : 0;
    logLine(QStringLiteral("📊 [Analytics] AI request tracked: %1/%2 - %3 tokens in %4ms")
                .arg(requestType, cardType)
                .arg(totalTokens)
                .arg(responseTimeMs));
}

void AnalyticsService::trackAIRequestFailed(const QString& cardType, const QString& errorType,
                                            const QString& errorMessage) const
{
    if (!m_profileLoaded || !m_profileLoaded())
        return;
    const QVariantMap properties{
        {QStringLiteral("request_type"), QStringLiteral("flashcard")},
        {QStringLiteral("card_type"), cardType},
        {QStringLiteral("error_type"), errorType},
        {QStringLiteral("error_message"), errorMessage},
    };
    if (m_capture)
        m_capture(QStringLiteral("ai_request_failed"), properties);
    logLine(QStringLiteral("📊 [Analytics] AI request failure tracked: flashcard/%1 - %2").arg(cardType, errorType));
}

// Statuses are grouped so that error types stay few and stable: 503 becomes "api_error_503", while
// an unlisted 418 becomes "unexpected_response" with "Status code: 418". The listed API errors and
// 429 take raised.message(), which is empty unless the error was made by a factory that stores a
// message. For 401 the raised error is ignored and a fixed text is reported.
AnalyticsService::Failure AnalyticsService::failureForStatus(int statusCode, const AIServiceError& raised)
{
    switch (statusCode) {
    case 401:
        return {QStringLiteral("authentication"), QStringLiteral("Missing API key")};
    case 400:
    case 404:
    case 500:
    case 502:
    case 503:
        return {QStringLiteral("api_error_") + QString::number(statusCode), raised.message()};
    case 429:
        return {QStringLiteral("rate_limit"), raised.message()};
    default:
        return {QStringLiteral("unexpected_response"), QStringLiteral("Status code: ") + QString::number(statusCode)};
    }
}

} // namespace cardora
