#pragma once

#include "anki/AnkiConnectError.h"
#include "anki/NoteInfo.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace cardora {

// How one result type is read from the reply's "result". Each throws
// AnkiDecodingError for a value of the wrong JSON type; null never reaches it.
template <typename T>
struct AnkiResultDecoder; // only the specialisations below exist

template <> struct AnkiResultDecoder<qint64> { static qint64 decode(const QJsonValue& v); };
template <> struct AnkiResultDecoder<QString> { static QString decode(const QJsonValue& v); };
template <> struct AnkiResultDecoder<std::optional<QString>> {
    static std::optional<QString> decode(const QJsonValue& v);
};
template <> struct AnkiResultDecoder<QStringList> { static QStringList decode(const QJsonValue& v); };
template <> struct AnkiResultDecoder<QList<qint64>> { static QList<qint64> decode(const QJsonValue& v); };
template <> struct AnkiResultDecoder<QMap<QString, qint64>> {
    static QMap<QString, qint64> decode(const QJsonValue& v);
};
template <> struct AnkiResultDecoder<QList<NoteInfo>> { static QList<NoteInfo> decode(const QJsonValue& v); };

// The reply of every request: "result" and "error", absent and null alike
// meaning nothing. Other keys are ignored.
template <typename T>
struct AnkiConnectResponse {
    std::optional<T> result;
    std::optional<QString> error;

    // Throws AnkiDecodingError when the body is not a JSON object, "error" is
    // neither a string nor null, or "result" is of the wrong type.
    static AnkiConnectResponse fromBody(const QByteArray& body);
};

namespace detail {
// Reads the body as a JSON object and splits it into result (nullopt when
// absent or null) and error; throws AnkiDecodingError.
struct RawAnkiReply {
    std::optional<QJsonValue> result;
    std::optional<QString> error;
};
RawAnkiReply parseAnkiReply(const QByteArray& body);
} // namespace detail

template <typename T>
AnkiConnectResponse<T> AnkiConnectResponse<T>::fromBody(const QByteArray& body)
{
    const detail::RawAnkiReply raw = detail::parseAnkiReply(body);
    AnkiConnectResponse<T> response;
    response.error = raw.error;
    if (raw.result)
        response.result = AnkiResultDecoder<T>::decode(*raw.result);
    return response;
}

} // namespace cardora
