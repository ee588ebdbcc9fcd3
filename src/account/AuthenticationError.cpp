#include "account/AuthenticationError.h"

namespace cardora {

AuthenticationError::AuthenticationError(Kind kind, QString description)
    : UserFacingError(std::move(description))
    , m_kind(kind)
{
}

AuthenticationError AuthenticationError::networkError(const QString& message)
{
    return {Kind::NetworkError, QStringLiteral("Network error: ") + message};
}

AuthenticationError AuthenticationError::rateLimitExceeded(const QString& message)
{
    return {Kind::RateLimitExceeded, message};
}

AuthenticationError AuthenticationError::notAuthenticated()
{
    return {Kind::NotAuthenticated, QStringLiteral("You must be logged in to use AI features")};
}

AuthenticationError AuthenticationError::invalidCredentials()
{
    return {Kind::InvalidCredentials, QStringLiteral("Invalid email or password")};
}

AuthenticationError AuthenticationError::userNotFound()
{
    return {Kind::UserNotFound, QStringLiteral("User account not found")};
}

} // namespace cardora
