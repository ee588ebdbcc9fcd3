/*
 * Decodes the JSON body of a refused reply, giving either a complete value or nothing, and
 * signalling a wrong shape without an exception.
 */
#include "ai/ErrorResponse.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace cardora {

std::optional<ErrorResponse> ErrorResponse::fromJson(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (!error.isString())
        return std::nullopt;
    ErrorResponse response;
    response.error = error.toString();
    const QJsonValue message = object.value(QStringLiteral("message"));
    // An absent or null message leaves the optional empty, but a number or object there rejects
    // the whole body, even when "error" was fine.
    if (message.isString())
        response.message = message.toString();
    else if (!message.isUndefined() && !message.isNull())
        return std::nullopt;
    return response;
}

} // namespace cardora
