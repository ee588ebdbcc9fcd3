#include "overlay/ImageDownloader.h"

#include "base/PictureReader.h"
#include "platform/IsolatedPictureReader.h"
#include "base/Worker.h"
#include "platform/HttpClient.h"

namespace cardora {

QCoro::Task<ImageDownloader::Result> ImageDownloader::download(QUrl url, PictureReadCancel cancel)
{
    Result result;
    if (!HttpClient::isFetchable(url)) {
        result.failure = Failure::http;
        co_return result;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const HttpOptions options = HttpOptions::forDownload(timeoutMs, maximumBytes);
    HttpAnswer answer;
    try {
        answer = co_await HttpClient::process().get(request, options);
    } catch (const HttpError& error) {
        result.failure = Failure::transport;
        result.errorText = error.description();
        co_return result;
    }
    if (cancel.isCancelled()) {
        result.failure = Failure::cancelled;
        co_return result;
    }
    if (answer.status != 200) {
        result.failure = Failure::http;
        co_return result;
    }
    // A picture cut short passes a look at its header: the whole stream is
    // decoded, at an eighth of its size (no full bitmap for a large photo),
    // on a worker, as a large one would hold the editor up here.
    auto check = [data = answer.body, cancel] {
        PictureReader::Result read = IsolatedPictureReader::check(data, PictureHelperLimits(), cancel);
        read.image = QImage();
        return read;
    };
    const PictureReader::Result checked = co_await onWorker(std::move(check));
    if (cancel.isCancelled()) {
        result.failure = Failure::cancelled;
        co_return result;
    }
    if (checked.verdict != PictureReader::Verdict::picture) {
        result.failure = checked.verdict == PictureReader::Verdict::tooLarge      ? Failure::tooLarge
                       : checked.verdict == PictureReader::Verdict::tookTooLong ? Failure::tookTooLong
                                                                                  : Failure::notImage;
        result.pictureSize = checked.size;
        result.whyNotRead = checked.whyNotRead;
        co_return result;
    }
    result.data = answer.body;
    co_return result;
}

} // namespace cardora
