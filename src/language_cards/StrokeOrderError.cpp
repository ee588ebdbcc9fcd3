/*
 * Builds the failures of diagram making. Each factory fixes a kind and the sentence shown to the
 * user, and caseName later turns the same kind into a name for the diagnostics.
 */
#include "language_cards/StrokeOrderError.h"

namespace cardora {

StrokeOrderError::StrokeOrderError(Kind kind, const QString& description, int statusCode, const QString& input)
    : UserFacingError(description)
    , m_kind(kind)
    , m_statusCode(statusCode)
    , m_input(input)
{
}

QString StrokeOrderError::caseName() const
{
    switch (m_kind) {
    case Kind::InvalidInput: return QStringLiteral("invalidInput(\"%1\")").arg(m_input);
    case Kind::ApiError: return QStringLiteral("apiError(statusCode: %1)").arg(m_statusCode);
    case Kind::InvalidURL: return QStringLiteral("invalidURL");
    case Kind::InvalidResponse: return QStringLiteral("invalidResponse");
    case Kind::ImageGenerationFailed: return QStringLiteral("imageGenerationFailed");
    }
    // Reached only if m_kind holds a value outside the enumerators. A new Kind needs its own case
    // above, or its diagnostics name is empty.
    return {};
}

StrokeOrderError StrokeOrderError::invalidInput(const QString& text)
{
    // The text goes in twice: behind the prefix for the user, and alone for caseName to quote.
    // Status 0 marks a failure without an HTTP status.
    return StrokeOrderError(Kind::InvalidInput, QStringLiteral("Invalid input: ") + text, 0, text);
}

StrokeOrderError StrokeOrderError::apiError(int statusCode)
{
    return StrokeOrderError(Kind::ApiError, QStringLiteral("API error (%1)").arg(statusCode), statusCode);
}

StrokeOrderError StrokeOrderError::invalidURL()
{
    return StrokeOrderError(Kind::InvalidURL, QStringLiteral("Invalid URL"));
}

StrokeOrderError StrokeOrderError::invalidResponse()
{
    return StrokeOrderError(Kind::InvalidResponse, QStringLiteral("Invalid response from stroke order API"));
}

StrokeOrderError StrokeOrderError::imageGenerationFailed()
{
    return StrokeOrderError(Kind::ImageGenerationFailed, QStringLiteral("Failed to generate stroke order image"));
}

} // namespace cardora
