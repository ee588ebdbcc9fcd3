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

QString ImageOcclusionMedia::cacheImage(const QByteArray& data, const QString& word, const QString& languageCode)
{
    return m_cache.storeImage(data, word, languageCode);
}

void ImageOcclusionMedia::saveSVG(const QString& svg, const QString& fileName)
{
    m_cache.saveStrokeOrderSVG(svg, fileName);
}

} // namespace cardora
