/*
 * Builds the signed-in JSON request to the AI service's edge function and reads its failure
 * answers two ways: as plain text, or as the "error" string inside a JSON object.
 */
#include "language_cards/EdgeFunctionCall.h"

#include "ai/AIService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace cardora {

QUrl EdgeFunctionCall::address(const QUrl& projectUrl)
{
    // An unusable project URL gives an empty address, which the HTTP client refuses.
    return AIService::edgeFunctionUrl(projectUrl).value_or(QUrl());
}

QNetworkRequest EdgeFunctionCall::request(const QUrl& projectUrl, const QString& anonKey, const QString& accessToken)
{
    QNetworkRequest request(address(projectUrl));
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    request.setRawHeader("apikey", anonKey.toUtf8());
    return request;
}

QString EdgeFunctionCall::bodyText(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoding runs when the decoder's result becomes a QString, so hasError() means something
    // only after this line.
    const QString text = decoder(body);
    return decoder.hasError() ? QStringLiteral("Unknown error") : text;
}

std::optional<QString> EdgeFunctionCall::backendMessage(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue error = document.object().value(QStringLiteral("error"));
    // A body that is no JSON object, or whose "error" is itself an object or a number, gives no
    // message.
    if (!document.isObject() || !error.isString())
        return std::nullopt;
    return error.toString();
}

} // namespace cardora
