/*
 * Forwards each media-folder step to the cache given at construction, which is held by reference
 * and must outlive this object.
 */
#include "language_cards/ImageOcclusionMedia.h"

#include "language_cards/MediaCacheService.h"

namespace cardora {

ImageOcclusionMedia::ImageOcclusionMedia(const MediaCacheService& cache)
    : m_cache(cache)
{
}

ImageOcclusionMedia::~ImageOcclusionMedia() = default;

QString ImageOcclusionMedia::cacheDirectory() const
{
    return m_cache.cacheDirectory();
}

QString ImageOcclusionMedia::filePath(const QString& fileName) const
{
    return m_cache.filePath(fileName);
}

QCoro::Task<QString> ImageOcclusionMedia::cacheImage(QByteArray data, QString word, QString languageCode)
{
    // A handle on the same folder: the run may outlive this object.
    const MediaCacheService cache = m_cache;
    // The arguments were taken by value, so they live in the coroutine frame beside the copied
    // cache until the write is done.
    co_return co_await cache.cacheDecodedImage(std::move(data), std::move(word), std::move(languageCode));
}

void ImageOcclusionMedia::saveSVG(const QString& svg, const QString& fileName)
{
    m_cache.saveStrokeOrderSVG(svg, fileName);
}

} // namespace cardora
