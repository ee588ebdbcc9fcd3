#include "overlay/ImageDownloader.h"

#include <QCoreApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <QCoroNetworkReply>

#include <memory>

namespace cardora {

namespace {

QNetworkAccessManager* imageNetwork()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

} // namespace

QCoro::Task<ImageDownloader::Result> ImageDownloader::download(QUrl url)
{
    Result result;
    const QString scheme = url.scheme().toLower();
    if (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) {
        result.failure = Failure::http;
        co_return result;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(imageNetwork()->get(request));
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw](qint64 received, qint64 total) {
        if (received > maximumBytes || total > maximumBytes)
            raw->abort();
    });
    co_await raw;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200) {
        result.failure = Failure::http;
        co_return result;
    }
    if (reply->error() != QNetworkReply::NoError) {
        result.failure = Failure::transport;
        result.errorText = reply->errorString();
        co_return result;
    }
    if (!status.isValid()) {
        result.failure = Failure::http;
        co_return result;
    }
    const QByteArray data = reply->readAll();
    if (QImage::fromData(data).isNull()) {
        result.failure = Failure::notImage;
        co_return result;
    }
    result.data = data;
    co_return result;
}

} // namespace cardora
