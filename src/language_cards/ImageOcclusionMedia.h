#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

namespace cardora {

class MediaCacheService;

// The media-folder steps of the occlusion road, through the media cache:
// the dropped diagram stored by the cache's image naming rule, and mask
// documents under the names their batch gives them. The diagram, large as it
// may be, is written on a worker thread; the small mask documents on the
// calling thread. Tests replace a step to make it fail.
class ImageOcclusionMedia {
public:
    explicit ImageOcclusionMedia(const MediaCacheService& cache);
    virtual ~ImageOcclusionMedia();

    QString cacheDirectory() const;
    QString filePath(const QString& fileName) const;

    // "<languageCode>_<word>_image.jpg" (the media cache's rule) for a
    // picture already decoded; returns the name the data was stored under.
    // Throws the cache's error.
    virtual QCoro::Task<QString> cacheImage(QByteArray data, QString word, QString languageCode);
    // Writes the text as UTF-8 under fileName. Throws the cache's error.
    virtual void saveSVG(const QString& svg, const QString& fileName);

private:
    const MediaCacheService& m_cache;
};

} // namespace cardora
