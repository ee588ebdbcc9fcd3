#include "platform/AnalyticsClient.h"

#include "base/Json.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUuid>

namespace cardora {

namespace {
constexpr int sendTimeoutMs = 10'000;

QString newAnonymousId()
{
    return json::uuidString(QUuid::createUuid());
}

QUrl captureUrlFor(QString host)
{
    host = host.trimmed();
    if (host.isEmpty())
        return {};
    if (!host.contains(QStringLiteral("://")))
        host.prepend(QStringLiteral("https://"));
    QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()
        || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
        return {};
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
    : QObject(parent)
    , m_apiKey(std::move(apiKey).trimmed())
    , m_captureUrl(captureUrlFor(std::move(host)))
    , m_distinctId(newAnonymousId())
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
    request.setTransferTimeout(sendTimeoutMs);
    // Fire and forget: the caller never waits for or hears about the outcome.
    QNetworkReply* reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    ++m_pending;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        --m_pending;
        reply->deleteLater();
    });
}

} // namespace cardora
