/*
 * Keeps a JSON file describing the signed-in user and decides whether it may still be used. A read
 * goes from bytes to JSON to a typed record, then the expiry is held against the clock; a step
 * that fails yields nothing. A refresh takes the user from the account service, loading the
 * profile first if needed, stamps a new record and saves it. The file is the state these paths
 * share, so a save or a clear shows in the next read.
 */
#include "account/AuthCacheManager.h"

#include "account/AuthCacheError.h"
#include "account/SupabaseService.h"
#include "base/AtomicFile.h"
#include "base/Json.h"
#include "base/LinuxTexts.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace cardora {

namespace {
const QString fileName = QStringLiteral("auth_cache.json");

// Dates in these log lines read "2024-05-01 12:34:56 +0000".
QString describeDate(const QDateTime& date)
{
    // The quoted +0000 is literal text, true only because the date is converted to UTC first.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss '+0000'"));
}
} // namespace

AuthCacheManager& AuthCacheManager::shared()
{
    return SupabaseService::shared().authCache();
}

AuthCacheManager::AuthCacheManager(QString folder, SupabaseService& account)
    : m_folder(std::move(folder))
    , m_account(&account)
{
    QDir().mkpath(m_folder);
}

QString AuthCacheManager::cacheFilePath() const
{
    return m_folder + QLatin1Char('/') + fileName;
}

std::optional<CachedAuthData> AuthCacheManager::loadCache()
{
    const WholeFile whole = readWholeFile(cacheFilePath());
    // No file is the ordinary state before a first save, so it is not logged as an error.
    if (whole.status == WholeFile::Status::missing)
        return std::nullopt;
    if (whole.status == WholeFile::Status::couldNotRead) {
        logLine(QStringLiteral("⚠️ Error reading auth cache: ") + whole.error);
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(whole.bytes, &parseError);
    // Valid JSON can still be an array, which parses without error but holds no record; the
    // message then needs its own words.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        logLine(QStringLiteral("⚠️ Error reading auth cache: ")
                + (parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                : QStringLiteral("not a JSON object")));
        return std::nullopt;
    }
    QString error;
    auto data = CachedAuthData::fromJson(document.object(), &error);
    if (!data)
        logLine(QStringLiteral("⚠️ Error reading auth cache: ") + error);
    return data;
}

std::optional<CachedAuthData> AuthCacheManager::getCachedData()
{
    auto data = loadCache();
    if (!data)
        return std::nullopt;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The expiry moment itself is already too late: a record expiring at 12:00:00 is refused at
    // 12:00:00. The file stays where it is.
    if (now >= data->expiresAt) {
        logLine(QStringLiteral("🕐 Cache expired at %1, current time: %2")
                    .arg(describeDate(data->expiresAt), describeDate(now)));
        return std::nullopt;
    }
    logLine(QStringLiteral("✅ Using cached auth data (expires at %1)").arg(describeDate(data->expiresAt)));
    return data;
}

bool AuthCacheManager::saveCache(const CachedAuthData& data)
{
    // What is there and cannot be read (something other than a file
    // included) is left as it is.
    const QString path = cacheFilePath();
    const WholeFile before = readWholeFile(path);
    QString error;
    if (before.status == WholeFile::Status::couldNotRead)
        error = QStringLiteral("it cannot be read (%1), so it is left as it is").arg(before.error);
    // An error set above skips the write, and both kinds of failure end in the same log line. A
    // missing file sets none, so a first save goes through.
    if (!error.isEmpty() || !writeFileAtomically(path, json::pretty(QJsonDocument(data.toJson())), &error)) {
        logLine(QStringLiteral("⚠️ Error writing auth cache: ") + error);
        return false;
    }
    logLine(QStringLiteral("💾 Saved auth cache to file (expires at %1)").arg(describeDate(data.expiresAt)));
    return true;
}

QCoro::Task<CachedAuthData> AuthCacheManager::refreshCache()
{
    logLine(texts::logRefreshingAuthCache);
    // A QPointer becomes null if the service is destroyed while the coroutine is suspended, which
    // is why it is tested again after the wait.
    QPointer<SupabaseService> account = m_account;
    if (!account || !account->currentUser())
        throw AuthCacheError::notAuthenticated();
    if (!account->userProfile()) {
        co_await account->loadUserProfile();
        if (!account || !account->userProfile())
            throw AuthCacheError::profileNotFound();
    }
    // The user may have signed out while the profile loaded.
    const auto user = account->currentUser();
    if (!user)
        throw AuthCacheError::notAuthenticated();

    // Whole seconds, so the record reads back exactly as it was written.
    QDateTime now = QDateTime::currentDateTimeUtc();
    // Drops the milliseconds: 08:00:00.750 becomes 08:00:00.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    CachedAuthData data;
    data.userId = user->id;
    data.email = user->email.value_or(QString());
    data.cachedAt = now;
    // Counted from the trimmed time: cached at 08:00:00, the record expires 14400 seconds later,
    // at 12:00:00.
    data.expiresAt = now.addSecs(qint64(cacheTTL));
    saveCache(data);
    logLine(QStringLiteral("✅ Cache refreshed (profile data) - expires at %1").arg(describeDate(data.expiresAt)));
    co_return data;
}

void AuthCacheManager::clearCache()
{
    // Only a file of ours is removed; anything else in its place is the
    // user's, and holds no record.
    const QString path = cacheFilePath();
    if (whyNotReplaceable(path).isEmpty() && QFile::exists(path))
        QFile::remove(path);
    logLine(QStringLiteral("🗑️ Cache cleared"));
}

} // namespace cardora
