#include "language_cards/StrokeOrderError.h"

namespace cardora {

StrokeOrderError::StrokeOrderError(Kind kind, const QString& description, int statusCode)
    : UserFacingError(description)
    , m_kind(kind)
    , m_statusCode(statusCode)
{
}

StrokeOrderError StrokeOrderError::invalidInput(const QString& text)
{
    return StrokeOrderError(Kind::InvalidInput, QStringLiteral("Invalid input: ") + text);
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
