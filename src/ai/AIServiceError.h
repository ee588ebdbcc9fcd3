#pragma once

#include "base/Errors.h"

#include <QString>

namespace cardora {

// The errors of the AI client. description() is the sentence the user sees.
class AIServiceError : public UserFacingError {
public:
    enum class Kind {
        apiError,
        invalidFlashcard,
        rateLimitExceeded,
        missingAPIKey, // stands for a missing sign-in
        emptyText,
        invalidURL,
        invalidResponse,
        networkError, // no HTTP answer came: refused, dropped, timed out, too large
    };

    static AIServiceError apiError(int statusCode, const QString& message);
    static AIServiceError invalidFlashcard(const QString& context);
    static AIServiceError rateLimitExceeded(const QString& message);
    static AIServiceError missingAPIKey();
    static AIServiceError emptyText();
    static AIServiceError invalidURL();
    static AIServiceError invalidResponse();
    // "Network error: " and the transport's own description.
    static AIServiceError networkError(const QString& message);

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }       // apiError only
    const QString& message() const { return m_message; }  // apiError, rateLimitExceeded, networkError
    const QString& context() const { return m_context; }  // invalidFlashcard

private:
    AIServiceError(Kind kind, QString description);

    Kind m_kind;
    int m_statusCode = 0;
    QString m_message;
    QString m_context;
};

} // namespace cardora
