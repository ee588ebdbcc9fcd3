/*
 * Builds speech failures from a kind and a sentence for the user; only apiError carries a separate
 * message.
 */
#include "language_cards/TTSError.h"

namespace cardora {

TTSError::TTSError(Kind kind, const QString& description, const QString& message)
    : UserFacingError(description)
    , m_kind(kind)
    , m_message(message)
{
}

TTSError TTSError::apiError(const QString& message)
{
    // The message is also stored without the prefix, so message() returns just what the caller
    // passed in.
    return TTSError(Kind::ApiError, QStringLiteral("TTS API error: ") + message, message);
}

TTSError TTSError::invalidRequest()
{
    return TTSError(Kind::InvalidRequest, QStringLiteral("Invalid TTS request"));
}

TTSError TTSError::missingAPIKey()
{
    return TTSError(Kind::MissingAPIKey, QStringLiteral("Please sign in to generate speech."));
}

} // namespace cardora
