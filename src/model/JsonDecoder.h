#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace cardora {

// Strict reading of one JSON object for the records of the settings files.
// Any missing required key or value of the wrong type throws Error, so a
// record is either read whole or not at all. "Optional" keys accept absence
// and null alike.
class JsonDecoder {
public:
    struct Error {
        QString message;
    };

    explicit JsonDecoder(const QJsonObject& object) : m_object(object) {}

    QString requiredString(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    bool requiredBool(const QString& key) const;
    std::optional<bool> optionalBool(const QString& key) const;
    QUuid requiredUuid(const QString& key) const;
    std::optional<qint64> optionalInt64(const QString& key) const;
    std::optional<double> optionalDouble(const QString& key) const;
    QJsonArray requiredArray(const QString& key) const;
    std::optional<QJsonArray> optionalArray(const QString& key) const;
    std::optional<QJsonObject> optionalObject(const QString& key) const;

    // Whether the key holds a value other than null.
    bool has(const QString& key) const;

    // Runs decode; an Error thrown inside gives nothing and, if asked, its message.
    template <typename Record, typename Decode>
    static std::optional<Record> decode(Decode&& decode, QString* error)
    {
        try {
            return decode();
        } catch (const Error& failure) {
            if (error)
                *error = failure.message;
            return std::nullopt;
        }
    }

    static qint64 int64(const QJsonValue& value, const QString& what);
    static QJsonObject object(const QJsonValue& value, const QString& what);
    [[noreturn]] static void fail(const QString& message);

private:
    QJsonValue required(const QString& key) const;

    QJsonObject m_object;
};

} // namespace cardora
