#include "language_cards/MediaCacheError.h"

#include "base/PictureReader.h"

namespace cardora {

MediaCacheError::MediaCacheError(Kind kind, const QString& description, const QString& url)
    : UserFacingError(description)
    , m_kind(kind)
    , m_url(url)
{
}

MediaCacheError MediaCacheError::downloadFailed(const QString& url)
{
    return MediaCacheError(Kind::DownloadFailed, QStringLiteral("Failed to download media from: ") + url, url);
}

MediaCacheError MediaCacheError::invalidImageData()
{
    return MediaCacheError(Kind::InvalidImageData, QStringLiteral("Downloaded data is not a valid image"));
}

MediaCacheError MediaCacheError::imageTooLarge(QSize size)
{
    return MediaCacheError(Kind::ImageTooLarge, PictureReader::tooLargeText(size));
}

MediaCacheError MediaCacheError::fileSystemError()
{
    return MediaCacheError(Kind::FileSystemError, QStringLiteral("File system error while caching media"));
}

} // namespace cardora
