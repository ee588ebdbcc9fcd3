#include "language_cards/SharedHttpSession.h"

#include "base/Errors.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <memory>

namespace cardora {

namespace {

QNetworkAccessManager* network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};

QCoro::Task<HttpAnswer> run(QNetworkRequest request, std::optional<QByteArray> body, SharedHttpSession::Limits limits)
{
    if (!SharedHttpSession::isFetchable(request.url()))
        throw PlatformError(QStringLiteral("Refusing to fetch %1").arg(request.url().toDisplayString()));
    request.setTransferTimeout(limits.timeoutMs);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(body ? network()->post(request, *body)
                                                            : network()->get(request));
    // Shared with the slot, which may still run after this frame is gone.
    auto tooLarge = std::make_shared<bool>(false);
    QNetworkReply* raw = reply.get();
    const qint64 cap = limits.maxBytes;
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, tooLarge, cap](qint64 received, qint64 total) {
        if (!*tooLarge && (received > cap || total > cap)) {
            *tooLarge = true;
            raw->abort();
        }
    });
    co_await raw;
    if (*tooLarge)
        throw PlatformError(QStringLiteral("The download is larger than %1 bytes").arg(cap));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An HTTP error status is an answer for the caller to judge; anything
    // else that went wrong is the transport's failure.
    if (!status.isValid() && reply->error() != QNetworkReply::NoError)
        throw PlatformError(reply->errorString(), int(reply->error()));
    if (status.isValid() && reply->error() != QNetworkReply::NoError && reply->error() < QNetworkReply::ContentAccessDenied)
        throw PlatformError(reply->errorString(), int(reply->error()));
    HttpAnswer answer;
    answer.status = status.isValid() ? status.toInt() : 0;
    answer.body = reply->readAll();
    if (answer.body.size() > cap)
        throw PlatformError(QStringLiteral("The download is larger than %1 bytes").arg(cap));
    co_return answer;
}

} // namespace

bool SharedHttpSession::isFetchable(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QCoro::Task<HttpAnswer> SharedHttpSession::get(QUrl url, Limits limits)
{
    return run(QNetworkRequest(url), std::nullopt, limits);
}

QCoro::Task<HttpAnswer> SharedHttpSession::post(QNetworkRequest request, QByteArray body, Limits limits)
{
    return run(std::move(request), std::move(body), limits);
}

} // namespace cardora
