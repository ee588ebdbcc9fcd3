#pragma once

#include "platform/IsolatedPictureReader.h"

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace cardora {

// Fetches a picture dropped as a web link: http and https only, with a
// time-out and a size cap, through the process's HTTP client.
class ImageDownloader {
public:
    // cancelled: a newer picture took the zone's place; nobody shows it.
    enum class Failure { none, transport, http, notImage, tooLarge, tookTooLong, cancelled };
    struct Result {
        std::optional<QByteArray> data;   // present when the answer decodes as an image
        Failure failure = Failure::none;
        QString errorText;                 // the transport error's text
        QSize pictureSize;                 // of a picture too large to read
        QString whyNotRead;                // the read's own cause on this system, if any
    };

    static QCoro::Task<Result> download(QUrl url, PictureReadCancel cancel = PictureReadCancel());

    static constexpr int timeoutMs = 15000;
    static constexpr qint64 maximumBytes = 25 * 1024 * 1024;
};

} // namespace cardora
