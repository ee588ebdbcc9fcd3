#pragma once

#include <QByteArray>
#include <QString>

namespace cardora {

class MediaCacheService;

// The media-folder steps of the occlusion road, through the media cache:
// the dropped diagram stored by the cache's image naming rule, and mask
// documents under the names their batch gives them. Nothing here waits; the
// writes run on the calling thread. Tests replace a step to make it fail.
class ImageOcclusionMedia {
public:
    explicit ImageOcclusionMedia(const MediaCacheService& cache);
    virtual ~ImageOcclusionMedia();

    QString cacheDirectory() const;
    QString filePath(const QString& fileName) const;

    // "<languageCode>_<word>_image.jpg" (the media cache's rule); returns
    // the name the data was stored under. Throws the cache's error.
    virtual QString cacheImage(const QByteArray& data, const QString& word, const QString& languageCode);
    // Writes the text as UTF-8 under fileName. Throws the cache's error.
    virtual void saveSVG(const QString& svg, const QString& fileName);

private:
    const MediaCacheService& m_cache;
};

} // namespace cardora
