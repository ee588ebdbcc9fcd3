#pragma once

#include <QByteArray>
#include <QString>

namespace cardora {

class MediaCacheService;

// The media-folder operations of the occlusion road: the dropped diagram
// stored through the cache's image naming rule, and mask documents written
// under the names their batch gives them. Writes run on the calling thread.
class ImageOcclusionMedia {
public:
    explicit ImageOcclusionMedia(const MediaCacheService& cache);
    virtual ~ImageOcclusionMedia();

    QString cacheDirectory() const;
    QString filePath(const QString& fileName) const;

    // Writes the data unchanged as "<languageCode>_<word>_image.jpg", the word
    // reduced to its letters, marks and digits (at most 50, "unknown" when
    // none are left), replacing an older file. Returns the file name; throws
    // PlatformError when the file cannot be written.
    virtual QString cacheImage(const QByteArray& data, const QString& word, const QString& languageCode);
    // Writes the text as UTF-8 under fileName, replacing an older file.
    virtual void saveSVG(const QString& svg, const QString& fileName);

    static QString cleanedWord(const QString& word);

private:
    void write(const QString& fileName, const QByteArray& content);

    const MediaCacheService& m_cache;
};

} // namespace cardora
