/*
 * Turns each kind of account failure into an error with two texts: a description for the user and
 * a message for callers. A code passed to a factory is kept unchanged; the kinds that take neither
 * message nor code leave both empty.
 */
#include "account/AuthenticationError.h"

namespace cardora {

AuthenticationError::AuthenticationError(Kind kind, QString description, QString message, QString code)
    : UserFacingError(std::move(description))
    , m_kind(kind)
    , m_message(std::move(message))
    , m_code(std::move(code))
{
}

AuthenticationError AuthenticationError::networkError(const QString& message, const QString& code)
{
    // The prefix goes into the description alone: for "timeout" the user reads "Network error:
    // timeout" while message() still gives "timeout".
    return {Kind::NetworkError, QStringLiteral("Network error: ") + message, message, code};
}

AuthenticationError AuthenticationError::rateLimitExceeded(const QString& message, const QString& code)
{
    return {Kind::RateLimitExceeded, message, message, code};
}

AuthenticationError AuthenticationError::notAuthenticated()
{
    return {Kind::NotAuthenticated, QStringLiteral("You must be logged in to use AI features")};
}

AuthenticationError AuthenticationError::invalidCredentials(const QString& message, const QString& code)
{
    return {Kind::InvalidCredentials, QStringLiteral("Invalid email or password"), message, code};
}

AuthenticationError AuthenticationError::userNotFound()
{
    return {Kind::UserNotFound, QStringLiteral("User account not found")};
}

} // namespace cardora
