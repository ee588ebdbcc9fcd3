#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QVariant>

#include <stdexcept>

namespace cardora {

// The encoder's failure for a value of a kind JSON cannot hold here.
class AnyCodableEncodingError : public std::invalid_argument {
public:
    AnyCodableEncodingError() : std::invalid_argument("Invalid type for AnyCodable") {}
};

// One value of a request parameter map. Kinds are tried in a fixed order:
// bool, 64-bit integer, double, string, list (any sequence), map (string keys).
// A bool is checked first so that it never becomes 0 or 1. Anything else
// (a date, bytes, a non-finite double) throws AnyCodableEncodingError.
struct AnyCodable {
    QVariant value;

    AnyCodable() = default;
    AnyCodable(QVariant v) : value(std::move(v)) {}

    QJsonValue toJson() const;
    static QJsonValue encode(const QVariant& value);
};

using AnkiParams = QMap<QString, QVariant>;

} // namespace cardora
