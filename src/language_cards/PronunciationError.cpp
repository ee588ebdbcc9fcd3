/*
 * Each factory ties one kind to the description handed to UserFacingError; only apiError also
 * fills message(), which stays empty for the others.
 */
#include "language_cards/PronunciationError.h"

namespace cardora {

PronunciationError::PronunciationError(Kind kind, const QString& description, const QString& message)
    : UserFacingError(description)
    , m_kind(kind)
    , m_message(message)
{
}

PronunciationError PronunciationError::apiError(const QString& message)
{
    // For "Invalid response structure" the description becomes "Pronunciation API error: Invalid
    // response structure", while message() returns the text without the prefix.
    return PronunciationError(Kind::ApiError, QStringLiteral("Pronunciation API error: ") + message, message);
}

PronunciationError PronunciationError::invalidURL()
{
    return PronunciationError(Kind::InvalidURL, QStringLiteral("Invalid pronunciation API URL"));
}

PronunciationError PronunciationError::noResultsFound()
{
    return PronunciationError(Kind::NoResultsFound, QStringLiteral("No pronunciation found for this word"));
}

PronunciationError PronunciationError::missingAPIKey()
{
    return PronunciationError(Kind::MissingAPIKey, QStringLiteral("Please sign in to look up pronunciations."));
}

} // namespace cardora
