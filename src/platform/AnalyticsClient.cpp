/*
 * Turns events into JSON bodies and posts them in the background, dropping them when the key or
 * host given at construction is unusable. Both capture and identify go through post, which stamps
 * the body with the current distinct id and hands it to a detached coroutine. That coroutine holds
 * guarded pointers, so either client may be destroyed while a request is under way.
 */
#include "platform/AnalyticsClient.h"

#include "base/DetachedTask.h"
#include "base/Json.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QUuid>

namespace cardora {

namespace {
constexpr int sendTimeoutMs = 10'000;

QString newAnonymousId()
{
    return json::uuidString(QUuid::createUuid());
}

// An empty result means no usable host; the constructor then leaves the client disabled.
QUrl captureUrlFor(QString host)
{
    host = host.trimmed();
    if (host.isEmpty())
        return {};
    // Must come before parsing: "myhost:8000" alone would be read as a URL with the scheme
    // "myhost".
    if (!host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("https://"));
    QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
    // A base path is kept without its trailing slashes: "/ph//" gives "/ph/capture/", an empty
    // path "/capture/".
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/capture/"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}
} // namespace

AnalyticsClient::AnalyticsClient(QString apiKey, QString host, QObject* parent)
    : AnalyticsClient(std::move(apiKey), std::move(host), HttpClient::process(), parent)
{
}

AnalyticsClient::AnalyticsClient(QString apiKey, QString host, HttpClient& http, QObject* parent)
    : QObject(parent)
    , m_apiKey(std::move(apiKey).trimmed())
    , m_captureUrl(captureUrlFor(std::move(host)))
    , m_distinctId(newAnonymousId())
    , m_http(&http)
{
    m_enabled = !m_apiKey.isEmpty() && m_captureUrl.isValid() && !m_captureUrl.isEmpty();
}

void AnalyticsClient::capture(const QString& event, const QJsonObject& properties)
{
    post(event, properties);
}

void AnalyticsClient::identify(const QString& distinctId, const QJsonObject& personProperties)
{
    if (distinctId.isEmpty())
        return;
    const QString previous = m_distinctId;
    // Switched before post, which reads m_distinctId: the event goes out under the new id and
    // carries the old one only if it differs.
    m_distinctId = distinctId;
    QJsonObject properties{{QStringLiteral("$set"), personProperties}};
    if (previous != distinctId)
        properties.insert(QStringLiteral("$anon_distinct_id"), previous);
    post(QStringLiteral("$identify"), properties);
}

void AnalyticsClient::reset()
{
    m_distinctId = newAnonymousId();
}

void AnalyticsClient::post(const QString& event, const QJsonObject& properties)
{
    if (!m_enabled)
        return;
    // Built at once, so a later identify or reset cannot change the id or time of an event already
    // captured.
    const QJsonObject body{
        {QStringLiteral("api_key"), m_apiKey},
        {QStringLiteral("event"), event},
        {QStringLiteral("distinct_id"), m_distinctId},
        {QStringLiteral("properties"), properties},
        {QStringLiteral("timestamp"),
         QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
    };
    QNetworkRequest request(m_captureUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // Fire and forget: the caller never waits for or hears about the outcome.
    ++m_pending;
    // Counted before the start, because the coroutine runs at once up to its first wait and may
    // already count down there.
    startDetached(send(this, m_http, request, QJsonDocument(body).toJson(QJsonDocument::Compact)),
                  QStringLiteral("Analytics event"));
}

QCoro::Task<void> AnalyticsClient::send(QPointer<AnalyticsClient> self, QPointer<HttpClient> http,
                                        QNetworkRequest request, QByteArray body)
{
    HttpOptions options;
    options.timeoutMs = sendTimeoutMs;
    // The ingestion host's answer is a few bytes; nothing of it is read.
    options.maxBytes = 64 * 1024;
    try {
        if (http)
            co_await http->post(request, body, options);
    } catch (const HttpError&) {
        // Never the caller's concern.
    }
    // Also reached after an HttpError or when the HTTP client is gone; self is null if this object
    // was destroyed during the wait.
    if (self)
        --self->m_pending;
}

} // namespace cardora
