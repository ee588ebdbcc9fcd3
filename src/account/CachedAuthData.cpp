/*
 * Converts the cached account record to and from JSON. Reading checks the keys one after another
 * and gives up at the first bad one, so a caller gets either a complete record or nothing.
 */
#include "account/CachedAuthData.h"

#include "base/Json.h"

#include <QRegularExpression>

namespace cardora {

namespace {
// The cache file holds whole seconds with "Z" or a numeric offset; other
// forms mean the file was not written by us and is not trusted.
std::optional<QDateTime> parseInternetDate(const QJsonValue& value)
{
    // Offsets may be written "+02:00" or "+0200"; fractional seconds such as "10:00:00.5Z" do not
    // match. The pattern would let month 13 through, so the parser below still has the last word.
    static const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:?\\d{2})$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    return json::parseIsoDate(value.toString());
}
} // namespace

QJsonObject CachedAuthData::toJson() const
{
    return QJsonObject{
        {QStringLiteral("userId"), json::uuidString(userId)},
        {QStringLiteral("email"), email},
        {QStringLiteral("cachedAt"), json::isoDate(cachedAt)},
        {QStringLiteral("expiresAt"), json::isoDate(expiresAt)},
    };
}

std::optional<CachedAuthData> CachedAuthData::fromJson(const QJsonObject& object, QString* error)
{
    // Each check returns through here, so the reason names the first failing key only.
    const auto fail = [error](const char* key) -> std::optional<CachedAuthData> {
        if (error)
            *error = QStringLiteral("the value of \"%1\" is missing or not valid").arg(QLatin1String(key));
        return std::nullopt;
    };
    CachedAuthData data;
    const auto userId = json::parseUuid(object.value(QStringLiteral("userId")));
    if (!userId)
        return fail("userId");
    data.userId = *userId;
    const QJsonValue email = object.value(QStringLiteral("email"));
    // Only the JSON type is checked: an empty address passes.
    if (!email.isString())
        return fail("email");
    data.email = email.toString();
    const auto cachedAt = parseInternetDate(object.value(QStringLiteral("cachedAt")));
    if (!cachedAt)
        return fail("cachedAt");
    data.cachedAt = *cachedAt;
    const auto expiresAt = parseInternetDate(object.value(QStringLiteral("expiresAt")));
    if (!expiresAt)
        return fail("expiresAt");
    data.expiresAt = *expiresAt;
    return data;
}

} // namespace cardora
