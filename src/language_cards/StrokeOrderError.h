#pragma once

#include "base/Errors.h"

namespace cardora {

// A failure of making a stroke-order diagram.
class StrokeOrderError : public UserFacingError {
public:
    enum class Kind { InvalidInput, ApiError, InvalidURL, InvalidResponse, ImageGenerationFailed };

    static StrokeOrderError invalidInput(const QString& text);
    static StrokeOrderError apiError(int statusCode);
    static StrokeOrderError invalidURL();
    static StrokeOrderError invalidResponse();
    static StrokeOrderError imageGenerationFailed();

    Kind kind() const { return m_kind; }
    int statusCode() const { return m_statusCode; }
    // The case as the diagnostics name it: "apiError(statusCode: 404)".
    QString caseName() const;

private:
    StrokeOrderError(Kind kind, const QString& description, int statusCode = 0, const QString& input = {});

    Kind m_kind;
    int m_statusCode;
    QString m_input;
};

} // namespace cardora
