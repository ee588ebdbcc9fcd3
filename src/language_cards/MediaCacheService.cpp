#include "language_cards/MediaCacheService.h"

#include "base/AppPaths.h"

#include <QDir>

namespace cardora {

MediaCacheService& MediaCacheService::shared()
{
    static MediaCacheService cache(AppPaths::mediaDirectory());
    return cache;
}

MediaCacheService::MediaCacheService(QString cacheDirectory)
    : m_cacheDirectory(std::move(cacheDirectory))
{
    QDir().mkpath(m_cacheDirectory);
}

} // namespace cardora
