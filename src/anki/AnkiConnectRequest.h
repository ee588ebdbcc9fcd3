#pragma once

#include "anki/AnyCodable.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace cardora {

// The envelope of every AnkiConnect request. Without params the "params" key
// is left out altogether, never written as null.
struct AnkiConnectRequest {
    QString action;
    int version = 6;
    std::optional<QMap<QString, AnyCodable>> params;

    // Throws AnyCodableEncodingError for a parameter of an unsupported kind.
    QJsonObject toJson() const;
    QByteArray toBody() const; // compact JSON
};

} // namespace cardora
