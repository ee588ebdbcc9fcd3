#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

namespace cardora {

// The signed-in user's row of the backend table "profiles".
struct UserProfile {
    QUuid id;
    QString email;
    QDateTime createdAt;
    QDateTime updatedAt;

    // Throws PlatformError when "id", "email", "created_at" or "updated_at"
    // is missing or of the wrong kind. A date text that is not a date reads
    // as the moment of decoding. Other columns are ignored.
    static UserProfile fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const UserProfile& other) const = default;
};

} // namespace cardora
