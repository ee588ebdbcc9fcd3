/*
 * Turns a tree of QVariant values into JSON by recursion. The exact stored type picks the branch
 * first; typed containers that match no case are then recognised by whether they can be iterated.
 * A failure at any depth leaves as an exception, so a caller gets the complete value or nothing.
 */
#include "anki/AnyCodable.h"

#include <QAssociativeIterable>
#include <QJsonArray>
#include <QJsonObject>
#include <QSequentialIterable>

#include <cmath>
#include <limits>

namespace cardora {

QJsonValue AnyCodable::toJson() const
{
    return encode(value);
}

QJsonValue AnyCodable::encode(const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::SChar:
        return QJsonValue(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
        const qulonglong unsignedValue = value.toULongLong();
        // JSON integers are held here as signed 64-bit numbers. 9223372036854775807 still passes;
        // one more would turn into -9223372036854775808 in the cast below, so it is refused.
        if (unsignedValue > qulonglong(std::numeric_limits<qint64>::max()))
            throw AnyCodableEncodingError();
        return QJsonValue(qint64(unsignedValue));
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // JSON has no notation for NaN or infinity, and QJsonValue would write them as null.
        if (!std::isfinite(number))
            throw AnyCodableEncodingError();
        return number;
    }
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QString& item : value.toStringList())
            array.append(item);
        return array;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& item : value.toList())
            array.append(encode(item));
        return array;
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), encode(it.value()));
        return object;
    }
    case QMetaType::QVariantHash: {
        QJsonObject object;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.begin(); it != hash.end(); ++it)
            object.insert(it.key(), encode(it.value()));
        return object;
    }
    case QMetaType::QByteArray:
    // An invalid QVariant, such as a default-constructed AnyCodable holds, is an error and does
    // not become null.
    case QMetaType::UnknownType:
        throw AnyCodableEncodingError();
    default:
        break;
    }
    // Typed containers: QList<qint64>, QMap<QString, QString> and the like.
    if (value.canConvert<QAssociativeIterable>()) {
        QJsonObject object;
        const QAssociativeIterable iterable = value.value<QAssociativeIterable>();
        for (auto it = iterable.begin(); it != iterable.end(); ++it) {
            const QVariant key = it.key();
            // Keys are not converted to text: a QMap<int, QString> throws at its first entry. An
            // empty one has no key to check and gives an empty object.
            if (key.metaType().id() != QMetaType::QString)
                throw AnyCodableEncodingError();
            object.insert(key.toString(), encode(it.value()));
        }
        return object;
    }
    if (value.canConvert<QSequentialIterable>()) {
        QJsonArray array;
        const QSequentialIterable iterable = value.value<QSequentialIterable>();
        for (const QVariant& item : iterable)
            array.append(encode(item));
        return array;
    }
    throw AnyCodableEncodingError();
}

} // namespace cardora
