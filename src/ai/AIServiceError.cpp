/*
 * Builds the errors of the AI client through one private constructor, so a kind and its
 * user-visible sentence are fixed together in a factory. Factories that carry a detail create the
 * error first and then fill in the matching field; the rest leave the status at 0 and the texts
 * empty. Callers therefore check kind() before they trust the other accessors.
 */
#include "ai/AIServiceError.h"

namespace cardora {

AIServiceError::AIServiceError(Kind kind, QString description)
    : UserFacingError(std::move(description))
    , m_kind(kind)
{
}

AIServiceError AIServiceError::apiError(int statusCode, const QString& message)
{
    // Status 503 with "busy" reads "API error (503): busy"; the raw parts are stored too, so
    // callers need not parse the sentence.
    AIServiceError error(Kind::apiError,
                         QStringLiteral("API error (") + QString::number(statusCode) + QStringLiteral("): ") + message);
    error.m_statusCode = statusCode;
    error.m_message = message;
    return error;
}

AIServiceError AIServiceError::invalidFlashcard(const QString& context)
{
    AIServiceError error(Kind::invalidFlashcard, QStringLiteral("AI response did not contain valid ") + context);
    error.m_context = context;
    return error;
}

AIServiceError AIServiceError::rateLimitExceeded(const QString& message)
{
    // No prefix is added here, so the caller's text must make sense to the user on its own.
    AIServiceError error(Kind::rateLimitExceeded, message);
    error.m_message = message;
    return error;
}

AIServiceError AIServiceError::missingAPIKey()
{
    return AIServiceError(Kind::missingAPIKey,
                          QStringLiteral("Please sign in to use AI features. Go to Settings to create an account."));
}

AIServiceError AIServiceError::emptyText()
{
    return AIServiceError(Kind::emptyText, QStringLiteral("No text provided for flashcard generation"));
}

AIServiceError AIServiceError::invalidURL()
{
    return AIServiceError(Kind::invalidURL, QStringLiteral("Invalid API URL"));
}

AIServiceError AIServiceError::invalidResponse()
{
    return AIServiceError(Kind::invalidResponse, QStringLiteral("Invalid response from AI service"));
}

AIServiceError AIServiceError::networkError(const QString& message)
{
    AIServiceError error(Kind::networkError, QStringLiteral("Network error: ") + message);
    error.m_message = message;
    return error;
}

} // namespace cardora
