/*
 * Decodes a profile row and writes one back. Reading is strict about presence and type, throwing
 * at the first bad key, but lenient about the text of dates.
 */
#include "account/UserProfile.h"

#include "base/Errors.h"
#include "base/Json.h"

namespace cardora {

namespace {
PlatformError missing(const char* key)
{
    return PlatformError(QStringLiteral("The profile's \"%1\" is missing or not valid").arg(QLatin1String(key)));
}

QString requiredText(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    // An absent key, null and a number all fail here; an empty string passes.
    if (!value.isString())
        throw missing(key);
    return value.toString();
}

// The backend writes fractional seconds and an offset; text that is not a
// date at all stands for the moment of reading.
QDateTime dateOrNow(const QString& text)
{
    if (const auto date = json::parseIsoDate(text))
        return *date;
    // The clock is read anew for each bad date, so two in one row can differ slightly.
    return QDateTime::currentDateTimeUtc();
}
} // namespace

UserProfile UserProfile::fromJson(const QJsonObject& object)
{
    UserProfile profile;
    const auto id = json::parseUuid(object.value(QStringLiteral("id")));
    if (!id)
        throw missing("id");
    profile.id = *id;
    profile.email = requiredText(object, "email");
    profile.createdAt = dateOrNow(requiredText(object, "created_at"));
    // A number under "updated_at" throws, whereas the text "soon" becomes the current time.
    profile.updatedAt = dateOrNow(requiredText(object, "updated_at"));
    return profile;
}

QJsonObject UserProfile::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), json::uuidString(id)},
        {QStringLiteral("email"), email},
        {QStringLiteral("created_at"), json::isoDate(createdAt)},
        {QStringLiteral("updated_at"), json::isoDate(updatedAt)},
    };
}

} // namespace cardora
