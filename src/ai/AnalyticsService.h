#pragma once

#include "ai/AIServiceError.h"
#include "ai/OpenRouterResponse.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace cardora {

class AnalyticsClient;
class SupabaseService;

// Reports AI requests that reached the edge function: use, speed, tokens and
// estimated cost. Events go out only while the signed-in user's profile is
// loaded; the analytics client attaches the user's identity itself. A plain
// value: copies report to the same place.
class AnalyticsService {
public:
    // Event properties: QString, qint64, bool or double values.
    using Capture = std::function<void(const QString& event, const QVariantMap& properties)>;
    using ProfileLoaded = std::function<bool()>;

    struct FlashcardDetails {
        std::optional<QString> deckName;
        qint64 textLength = 0; // user-perceived characters sent
    };

    struct Failure {
        QString errorType;
        QString errorMessage;
    };

    static constexpr double inputCostPer1MTokens = 0.075;
    static constexpr double outputCostPer1MTokens = 0.3;
    static inline const QString model = QStringLiteral("gemini-2.0-flash-lite");

    // Events go out through client while account has the user's profile
    // loaded; once either is gone, nothing goes out.
    AnalyticsService(SupabaseService& account, AnalyticsClient& client);
    AnalyticsService(ProfileLoaded profileLoaded, Capture capture);

    // "ai_request_completed". Flashcard requests pass their details; the other
    // requests pass none and send no "deck_name" or "text_length".
    void trackAIRequestCompleted(const QString& requestType, const QString& cardType, qint64 responseTimeMs,
                                 const std::optional<OpenRouterUsage>& usage,
                                 const std::optional<FlashcardDetails>& flashcard = std::nullopt) const;
    // "ai_request_failed", flashcard requests only.
    void trackAIRequestFailed(const QString& cardType, const QString& errorType, const QString& errorMessage) const;

    // What a refused flashcard request reports for an HTTP status other than
    // 200, given the error it raises: refusals the backend explains carry that
    // error's own message.
    static Failure failureForStatus(int statusCode, const AIServiceError& raised);

    static QVariantMap completedProperties(const QString& requestType, const QString& cardType, qint64 responseTimeMs,
                                           const std::optional<OpenRouterUsage>& usage,
                                           const std::optional<FlashcardDetails>& flashcard);

private:
    ProfileLoaded m_profileLoaded;
    Capture m_capture;
};

} // namespace cardora
