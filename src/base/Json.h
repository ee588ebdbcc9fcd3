#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace cardora::json {

// UUIDs are written as 36 upper-case characters without braces and read in
// either case.
QString uuidString(const QUuid& uuid);
std::optional<QUuid> parseUuid(const QJsonValue& value);
std::optional<QUuid> parseUuid(const QString& text);

// 64-bit integers read exactly; anything that is not an integral number in
// range (a fraction, a string, a boolean) gives nothing.
std::optional<qint64> int64(const QJsonValue& value);

// ISO 8601 in UTC with second precision ("2026-01-02T03:04:05Z").
QString isoDate(const QDateTime& date);
// Reads ISO 8601 date-times with any number of fractional digits and "Z",
// "+hh:mm", "+hhmm" or "+hh" offsets (no offset means UTC). The result is in UTC.
std::optional<QDateTime> parseIsoDate(const QString& text);

// Pretty-printed JSON with sorted keys, as the settings files are written.
QByteArray pretty(const QJsonDocument& document);

// Strict parse: an object document or nothing (with the reason, if asked).
std::optional<QJsonObject> parseObject(const QByteArray& bytes, QString* error = nullptr);

} // namespace cardora::json
