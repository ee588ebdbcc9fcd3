#include "overlay/ImageDownloader.h"

#include "platform/HttpClient.h"

#include <QBuffer>
#include <QImageReader>

namespace cardora {

QCoro::Task<ImageDownloader::Result> ImageDownloader::download(QUrl url)
{
    Result result;
    if (!HttpClient::isFetchable(url)) {
        result.failure = Failure::http;
        co_return result;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    HttpOptions options;
    options.timeoutMs = timeoutMs;
    options.maxBytes = maximumBytes;
    HttpAnswer answer;
    try {
        answer = co_await HttpClient::process().get(request, options);
    } catch (const HttpError& error) {
        result.failure = Failure::transport;
        result.errorText = error.description();
        co_return result;
    }
    if (answer.status != 200) {
        result.failure = Failure::http;
        co_return result;
    }
    // The header says whether it is a picture; decoding 25 MB here only to
    // check would hold the editor up, and the preview decodes it anyway.
    QBuffer buffer(&answer.body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead() || !reader.size().isValid()) {
        result.failure = Failure::notImage;
        co_return result;
    }
    result.data = answer.body;
    co_return result;
}

} // namespace cardora
