/*
 * Turns a request into JSON, encoding each parameter through AnyCodable; toBody() serialises what
 * toJson() builds, so an encoding error leaves through both.
 */
#include "anki/AnkiConnectRequest.h"

#include <QJsonDocument>

namespace cardora {

QJsonObject AnkiConnectRequest::toJson() const
{
    QJsonObject object{{QStringLiteral("action"), action}, {QStringLiteral("version"), version}};
    // An empty map still writes "params", as {}.
    if (params) {
        QJsonObject encoded;
        for (auto it = params->begin(); it != params->end(); ++it)
            encoded.insert(it.key(), it.value().toJson());
        object.insert(QStringLiteral("params"), encoded);
    }
    return object;
}

QByteArray AnkiConnectRequest::toBody() const
{
    return QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
}

} // namespace cardora
