/*
 * Converts between JSON values or text and typed values. The readers return nothing for input they
 * do not accept instead of a default, so callers can tell a bad value from a zero one.
 */
#include "base/Json.h"

#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace cardora::json {

QString uuidString(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> parseUuid(const QString& text)
{
    // fromString also takes the form with braces, which is 38 characters long; the length check
    // keeps it out.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    // A failed parse gives the null UUID too, so only its exact text tells a real one from a
    // failure.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

std::optional<QUuid> parseUuid(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return parseUuid(value.toString());
}

std::optional<qint64> int64(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Qt keeps integers parsed from JSON text exactly; two different defaults
    // tell a real value from "not an integer".
    const qint64 a = value.toInteger(0);
    // For 1.5 the two calls give 0 and 1, which differ, so it is refused; for a real 0 both give
    // 0.
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    return a;
}

QString isoDate(const QDateTime& date)
{
    // The Z is plain quoted text, true only because toUTC() comes first. Milliseconds are cut off,
    // so a date read back can be slightly earlier.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

std::optional<QDateTime> parseIsoDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(\\d{4})-(\\d{2})-(\\d{2})[T ](\\d{2}):(\\d{2}):(\\d{2})(?:[.,](\\d+))?"
        "(Z|z|[+-]\\d{2}(?::?\\d{2})?)?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const QString fraction = match.captured(7);
    // Pads or cuts to three digits: "5" becomes "500", thus 500 ms, and "1234567" becomes "123",
    // cut and not rounded.
    const int millis = fraction.isEmpty() ? 0 : (fraction + QStringLiteral("00")).left(3).toInt();
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), millis);
    // The pattern checks only the shape: 2026-02-30 gets this far and is refused here.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString zone = match.captured(8);
    if (!zone.isEmpty() && zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) != 0) {
        const int sign = zone.startsWith(u'-') ? -1 : 1;
        QString digits = zone.mid(1);
        digits.remove(u':');
        const int hours = digits.left(2).toInt();
        // "+05:30" is now "0530", giving 5 and 30, thus 19800 seconds; "+05" has no minutes and
        // takes 0.
        const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = sign * (hours * 3600 + minutes * 60);
    }
    // The offset is how far the written time is ahead of UTC, so it is subtracted: 03:04:05+05:30
    // becomes 21:34:05 of the day before.
    return QDateTime(date, time, Qt::UTC).addSecs(-offsetSeconds);
}

QByteArray pretty(const QJsonDocument& document)
{
    // QJsonObject keeps its keys sorted, so indented output is sorted output.
    return document.toJson(QJsonDocument::Indented);
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes, QString* error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        if (error)
            *error = parseError.errorString();
        return std::nullopt;
    }
    // An array at the top level parses without error, so it needs a reason of its own.
    if (!document.isObject()) {
        if (error)
            *error = QStringLiteral("the content is not a JSON object");
        return std::nullopt;
    }
    return document.object();
}

} // namespace cardora::json
