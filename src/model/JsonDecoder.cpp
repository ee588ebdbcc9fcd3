/*
 * Reads typed values out of a JSON object and throws an Error with a readable message when one
 * does not fit. The required readers go through required, which rejects a missing key, and then
 * check the type. The optional readers ask has first, and most of them then use the required
 * reader or a shared static check. Callers can thus read field after field without testing each
 * result.
 */
#include "model/JsonDecoder.h"

#include "base/Json.h"

namespace cardora {

namespace {
QString quoted(const QString& key) { return QLatin1Char('"') + key + QLatin1Char('"'); }
} // namespace

// Does not return, and the readers depend on that: after a failed check they go straight on to use
// the value.
void JsonDecoder::fail(const QString& message) { throw Error{message}; }

bool JsonDecoder::has(const QString& key) const
{
    // An explicit null is treated like a missing key, so optional readers yield nothing for it and
    // required ones fail with "is missing".
    const QJsonValue value = m_object.value(key);
    return !value.isUndefined() && !value.isNull();
}

QJsonValue JsonDecoder::required(const QString& key) const
{
    if (!has(key))
        fail(QStringLiteral("key %1 is missing").arg(quoted(key)));
    return m_object.value(key);
}

QString JsonDecoder::requiredString(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isString())
        fail(QStringLiteral("%1 is not a string").arg(quoted(key)));
    return value.toString();
}

std::optional<QString> JsonDecoder::optionalString(const QString& key) const
{
    // Optional refers to presence, not type. For "targetLanguage", null gives nothing, but the
    // number 5 throws "is not a string".
    if (!has(key))
        return std::nullopt;
    return requiredString(key);
}

bool JsonDecoder::requiredBool(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isBool())
        fail(QStringLiteral("%1 is not a boolean").arg(quoted(key)));
    return value.toBool();
}

std::optional<bool> JsonDecoder::optionalBool(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    return requiredBool(key);
}

QUuid JsonDecoder::requiredUuid(const QString& key) const
{
    const auto uuid = json::parseUuid(required(key));
    if (!uuid)
        fail(QStringLiteral("%1 is not a UUID").arg(quoted(key)));
    return *uuid;
}

std::optional<qint64> JsonDecoder::optionalInt64(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    // The key is present at this point, so what remains is the range and type check shared with
    // array elements.
    return int64(m_object.value(key), quoted(key));
}

std::optional<double> JsonDecoder::optionalDouble(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    const QJsonValue value = m_object.value(key);
    // True for every JSON number, so a whole number such as 3 is accepted and returned as 3.0.
    if (!value.isDouble())
        fail(QStringLiteral("%1 is not a number").arg(quoted(key)));
    return value.toDouble();
}

QJsonArray JsonDecoder::requiredArray(const QString& key) const
{
    const QJsonValue value = required(key);
    if (!value.isArray())
        fail(QStringLiteral("%1 is not an array").arg(quoted(key)));
    return value.toArray();
}

std::optional<QJsonArray> JsonDecoder::optionalArray(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    return requiredArray(key);
}

std::optional<QJsonObject> JsonDecoder::optionalObject(const QString& key) const
{
    if (!has(key))
        return std::nullopt;
    return object(m_object.value(key), quoted(key));
}

// Static and given a bare value, so it also serves array elements, which have no key. The text in
// what opens the error message; callers with a key pass it quoted.
qint64 JsonDecoder::int64(const QJsonValue& value, const QString& what)
{
    const auto number = json::int64(value);
    if (!number)
        fail(QStringLiteral("%1 is not a 64-bit integer").arg(what));
    return *number;
}

QJsonObject JsonDecoder::object(const QJsonValue& value, const QString& what)
{
    // Checked explicitly because toObject returns an empty object for any other type, which would
    // hide the mistake until a required key was found missing.
    if (!value.isObject())
        fail(QStringLiteral("%1 is not an object").arg(what));
    return value.toObject();
}

} // namespace cardora
