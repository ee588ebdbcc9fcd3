#include "overlay/ImageDownloader.h"

#include "base/Worker.h"
#include "platform/HttpClient.h"

#include <QImage>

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
    const HttpOptions options = HttpOptions::forDownload(timeoutMs, maximumBytes);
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
    // A picture cut short passes a look at its header: it is decoded whole,
    // on a worker, as a large one would hold the editor up here.
    auto decodes = [data = answer.body] { return !QImage::fromData(data).isNull(); };
    const bool picture = co_await onWorker(std::move(decodes));
    if (!picture) {
        result.failure = Failure::notImage;
        co_return result;
    }
    result.data = answer.body;
    co_return result;
}

} // namespace cardora
