#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace cardora {

// The body of a refused edge-function reply: {"error": "...", "message": "..."}.
struct ErrorResponse {
    QString error;
    std::optional<QString> message; // decoded, never shown

    // Nothing when the body is not a JSON object with a text "error" (and, if
    // present, a text "message").
    static std::optional<ErrorResponse> fromJson(const QByteArray& body);
};

} // namespace cardora
