#pragma once

#include "base/Errors.h"

namespace cardora {

// Errors of the account service; the description is what the user sees.
class AuthenticationError : public UserFacingError {
public:
    enum class Kind { NetworkError, RateLimitExceeded, NotAuthenticated, InvalidCredentials, UserNotFound };

    static AuthenticationError networkError(const QString& message);
    static AuthenticationError rateLimitExceeded(const QString& message);
    static AuthenticationError notAuthenticated();
    static AuthenticationError invalidCredentials();
    static AuthenticationError userNotFound();

    Kind kind() const { return m_kind; }

private:
    AuthenticationError(Kind kind, QString description);
    Kind m_kind;
};

} // namespace cardora
