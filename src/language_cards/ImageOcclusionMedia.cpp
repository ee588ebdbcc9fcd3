#include "language_cards/ImageOcclusionMedia.h"

#include "base/Errors.h"
#include "base/Log.h"
#include "language_cards/MediaCacheService.h"

#include <QDir>
#include <QSaveFile>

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
    return QDir(cacheDirectory()).filePath(fileName);
}

QString ImageOcclusionMedia::cleanedWord(const QString& word)
{
    QString cleaned;
    for (const QChar c : word) {
        if (c.isLetterOrNumber() || c.isMark())
            cleaned.append(c);
    }
    cleaned.truncate(50);
    return cleaned.isEmpty() ? QStringLiteral("unknown") : cleaned;
}

QString ImageOcclusionMedia::cacheImage(const QByteArray& data, const QString& word, const QString& languageCode)
{
    const QString fileName = languageCode + QLatin1Char('_') + cleanedWord(word) + QStringLiteral("_image.jpg");
    write(fileName, data);
    logLine(QStringLiteral("💾 Saved image to cache: %1 (%2 bytes)").arg(fileName).arg(data.size()));
    return fileName;
}

void ImageOcclusionMedia::saveSVG(const QString& svg, const QString& fileName)
{
    write(fileName, svg.toUtf8());
}

void ImageOcclusionMedia::write(const QString& fileName, const QByteArray& content)
{
    QDir().mkpath(cacheDirectory());
    QSaveFile file(filePath(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw PlatformError(file.errorString(), int(file.error()));
}

} // namespace cardora
