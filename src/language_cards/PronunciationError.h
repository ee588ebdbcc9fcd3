#pragma once

#include "base/Errors.h"

namespace cardora {

// A failed pronunciation look-up. Callers never show it: the card is made
// without audio.
class PronunciationError : public UserFacingError {
public:
    enum class Kind { ApiError, InvalidURL, NoResultsFound, MissingAPIKey };

    static PronunciationError apiError(const QString& message);
    static PronunciationError invalidURL();
    static PronunciationError noResultsFound();
    static PronunciationError missingAPIKey();

    Kind kind() const { return m_kind; }
    const QString& message() const { return m_message; }

private:
    PronunciationError(Kind kind, const QString& description, const QString& message = {});

    Kind m_kind;
    QString m_message;
};

} // namespace cardora
