#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace cardora {

// The record of "auth_cache.json".
struct CachedAuthData {
    QUuid userId;
    QString email;
    QDateTime cachedAt;
    QDateTime expiresAt;

    QJsonObject toJson() const;
    // All four keys are required; dates are second-precision ISO 8601.
    // On failure returns nothing and, if asked, the reason.
    static std::optional<CachedAuthData> fromJson(const QJsonObject& object, QString* error = nullptr);

    bool operator==(const CachedAuthData& other) const = default;
};

} // namespace cardora
