/*
 * Reads a reply in two stages. parseAnkiReply() checks the envelope and separates "error" from
 * "result", then the decoder for the wanted type converts the result. Each decoder accepts the
 * whole value or throws, so a caller does not receive a partly read list or map.
 */
#include "anki/AnkiConnectResponse.h"

#include "base/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace cardora {

namespace {
// Never returns, so the callers can use the value right after their check without an else branch.
[[noreturn]] void mismatch(const char* expected)
{
    throw AnkiDecodingError(QStringLiteral("expected %1 as \"result\"").arg(QLatin1String(expected)));
}

// The caller names the full expected type, so a value that is no array gives the same message as a
// bad item.
QJsonArray arrayOf(const QJsonValue& value, const char* expected)
{
    if (!value.isArray())
        mismatch(expected);
    return value.toArray();
}
} // namespace

namespace detail {
RawAnkiReply parseAnkiReply(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw AnkiDecodingError(parseError.errorString());
    if (!document.isObject())
        throw AnkiDecodingError(QStringLiteral("the reply is not a JSON object"));
    const QJsonObject object = document.object();
    RawAnkiReply reply;
    // A missing key reads as undefined, which is distinct from null, so both are tested below.
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString())
        reply.error = error.toString();
    else if (!error.isNull() && !error.isUndefined())
        throw AnkiDecodingError(QStringLiteral("\"error\" is not a string"));
    // A reply may carry both parts; neither takes precedence here, and the caller decides.
    const QJsonValue result = object.value(QStringLiteral("result"));
    if (!result.isNull() && !result.isUndefined())
        reply.result = result;
    return reply;
}
} // namespace detail

qint64 AnkiResultDecoder<qint64>::decode(const QJsonValue& v)
{
    const auto number = json::int64(v);
    if (!number)
        mismatch("an integer");
    return *number;
}

QString AnkiResultDecoder<QString>::decode(const QJsonValue& v)
{
    if (!v.isString())
        mismatch("a string");
    return v.toString();
}

std::optional<QString> AnkiResultDecoder<std::optional<QString>>::decode(const QJsonValue& v)
{
    // A null result was filtered out earlier, so the returned optional holds a string.
    return AnkiResultDecoder<QString>::decode(v);
}

QStringList AnkiResultDecoder<QStringList>::decode(const QJsonValue& v)
{
    QStringList list;
    for (const QJsonValue& item : arrayOf(v, "a list of strings")) {
        // One wrong item rejects the list: ["a", 3] throws and does not give ["a"].
        if (!item.isString())
            mismatch("a list of strings");
        list.append(item.toString());
    }
    return list;
}

QList<qint64> AnkiResultDecoder<QList<qint64>>::decode(const QJsonValue& v)
{
    QList<qint64> list;
    for (const QJsonValue& item : arrayOf(v, "a list of integers")) {
        const auto number = json::int64(item);
        if (!number)
            mismatch("a list of integers");
        list.append(*number);
    }
    return list;
}

QMap<QString, qint64> AnkiResultDecoder<QMap<QString, qint64>>::decode(const QJsonValue& v)
{
    if (!v.isObject())
        mismatch("an object of integers");
    const QJsonObject object = v.toObject();
    // The map sorts by key, so the order of the reply is not kept.
    QMap<QString, qint64> map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const auto number = json::int64(it.value());
        if (!number)
            mismatch("an object of integers");
        map.insert(it.key(), *number);
    }
    return map;
}

QList<NoteInfo> AnkiResultDecoder<QList<NoteInfo>>::decode(const QJsonValue& v)
{
    QList<NoteInfo> notes;
    for (const QJsonValue& item : arrayOf(v, "a list of notes"))
        notes.append(NoteInfo::fromJson(item));
    return notes;
}

} // namespace cardora
