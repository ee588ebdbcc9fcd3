#pragma once

#include "base/Errors.h"

namespace cardora {

// A failed speech request. Callers never show it: the card is made without
// the sound.
class TTSError : public UserFacingError {
public:
    enum class Kind { ApiError, InvalidRequest, MissingAPIKey };

    static TTSError apiError(const QString& message);
    static TTSError invalidRequest();
    static TTSError missingAPIKey();

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

private:
    TTSError(Kind kind, const QString& description, const QString& message = {});

    Kind m_kind;
    QString m_message;
};

} // namespace cardora
