#pragma once

#include "platform/HttpClient.h"

#include <QJsonObject>
#include <QPointer>
#include <QObject>
#include <QString>
#include <QUrl>

namespace cardora {

// Product analytics: events POSTed as JSON to the ingestion host's
// "/capture/" endpoint. Off when no key or host is configured. It never
// blocks and never fails its caller, and captures nothing on its own.
class AnalyticsClient : public QObject {
    Q_OBJECT
public:
    AnalyticsClient(QString apiKey, QString host, QObject* parent = nullptr);
    AnalyticsClient(QString apiKey, QString host, HttpClient& http, QObject* parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    HttpClient* httpClient() const { return m_http; }
    QUrl captureUrl() const { return m_captureUrl; }
    // The id events are sent under: anonymous until identify, again after reset.
    const QString& distinctId() const { return m_distinctId; }

    void capture(const QString& event, const QJsonObject& properties = {});
    // Ties later events to the user and sets the person properties ("email").
    void identify(const QString& distinctId, const QJsonObject& personProperties);
    // Forgets the user: later events go under a new anonymous id.
    void reset();

    // Events sent and not yet answered (or failed).
    int pendingCount() const { return m_pending; }

private:
    void post(const QString& event, const QJsonObject& properties);
    static QCoro::Task<void> send(QPointer<AnalyticsClient> self, QPointer<HttpClient> http, QNetworkRequest request,
                                  QByteArray body);

    QString m_apiKey;
    QUrl m_captureUrl;
    bool m_enabled = false;
    int m_pending = 0;
    QString m_distinctId;
    QPointer<HttpClient> m_http;
};

} // namespace cardora
