#pragma once

#include "account/CachedAuthData.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace cardora {

class SupabaseService;

// A small on-disk record of the signed-in user, valid for four hours, in
// "auth_cache.json" of the data folder. Nothing is kept in memory: every
// read goes to the file.
class AuthCacheManager {
public:
    static constexpr double cacheTTL = 14400.0; // seconds

    // The instance of the shared account service.
    static AuthCacheManager& shared();

    // folder: where "auth_cache.json" lives (created now; a failure is ignored).
    AuthCacheManager(QString folder, SupabaseService& account);

    QString cacheFilePath() const;

    // The record while it is valid; nothing when missing, unreadable or expired.
    std::optional<CachedAuthData> getCachedData();
    std::optional<CachedAuthData> loadCache();
    // Whether the record was written (never over what is in the file's
    // place and is not a file).
    bool saveCache(const CachedAuthData& data);
    // Writes a fresh record of the signed-in user. Throws AuthCacheError.
    QCoro::Task<CachedAuthData> refreshCache();
    void clearCache();

private:
    QString m_folder;
    QPointer<SupabaseService> m_account;
};

} // namespace cardora
