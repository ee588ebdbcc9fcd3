#pragma once

#include "base/Errors.h"

namespace cardora {

// Errors of the account service; the description is what the user sees.
// The backend's own error code and message travel along, so callers decide
// by them and never by the wording of the description.
class AuthenticationError : public UserFacingError {
public:
    enum class Kind { NetworkError, RateLimitExceeded, NotAuthenticated, InvalidCredentials, UserNotFound };

    static AuthenticationError networkError(const QString& message, const QString& code = {});
    static AuthenticationError rateLimitExceeded(const QString& message, const QString& code = {});
    static AuthenticationError notAuthenticated();
    static AuthenticationError invalidCredentials(const QString& message = {}, const QString& code = {});
    static AuthenticationError userNotFound();

    Kind kind() const { return m_kind; }
    // The message the error carries: the backend's or the network's text
    // (networkError, rateLimitExceeded), else the backend's message if any.
    const QString& message() const { return m_message; }
    // The backend's error code ("invalid_credentials", "email_not_confirmed",
    // ...); empty when the backend gave none or was not reached.
    const QString& code() const { return m_code; }

private:
    AuthenticationError(Kind kind, QString description, QString message = {}, QString code = {});
    Kind m_kind;
    QString m_message;
    QString m_code;
};

} // namespace cardora
