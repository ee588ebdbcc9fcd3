#pragma once

#include "base/Errors.h"

#include <QSize>
#include <QString>

namespace cardora {

// A failure of the media cache. File-system and network failures reach the
// caller as the platform's own errors, not as this type.
class MediaCacheError : public UserFacingError {
public:
    enum class Kind { DownloadFailed, InvalidImageData, FileSystemError, ImageTooLarge };

    static MediaCacheError downloadFailed(const QString& url);
    static MediaCacheError invalidImageData();
    // A picture whose bitmap is past the bound of what is decoded whole.
    static MediaCacheError imageTooLarge(QSize size);
    // A name that is not one plain file name inside the media folder.
    static MediaCacheError fileSystemError();

    Kind kind() const { return m_kind; }
    const QString& url() const { return m_url; }

private:
    MediaCacheError(Kind kind, const QString& description, const QString& url = {});

    Kind m_kind;
    QString m_url;
};

} // namespace cardora
