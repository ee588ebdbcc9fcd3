#pragma once

#include "FakeSecretStore.h"
#include "StubBackend.h"
#include "StubHttpServer.h"
#include "TempEnvironment.h"

#include "account/SupabaseService.h"
#include "platform/AnalyticsClient.h"
#include "platform/HttpClient.h"

#include <QJsonArray>

#include <memory>

namespace cardora::test {

// The store of a session file this run could not read: while refusing, it
// keeps no change and says so, as the file store does.
class UnreadableSecretStore : public FakeSecretStore {
public:
    bool refusing = true;

    void write(const QString& key, const QByteArray& value) override
    {
        m_refused = refusing;
        if (!refusing)
            FakeSecretStore::write(key, value);
    }
    void remove(const QString& key) override
    {
        m_refused = refusing;
        if (!refusing)
            FakeSecretStore::remove(key);
    }
    bool lastChangeKept() const override { return !m_refused; }

private:
    bool m_refused = false;
};

// One account set-up: a stub backend with a user, a fake secret store that
// outlives the service (a restart is a second service on the same store),
// an analytics client pointed at a recording server, and a temporary data folder.
struct AccountRig {
    static inline const QString email = QStringLiteral("ada@example.com");
    static inline const QString password = QStringLiteral("correct horse");

    TempEnvironment environment;
    StubBackend backend;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    StubHttpServer analyticsServer;
    // The rig's own network road: it ends, with what still waits on it,
    // when the rig does.
    HttpClient http;
    std::unique_ptr<AnalyticsClient> analytics;
    std::unique_ptr<SupabaseService> service;
    QUuid userId;

    AccountRig()
    {
        analyticsServer.route("POST", QStringLiteral("/capture/"), StubResponse::json(QJsonObject{{"status", 1}}));
        analytics = std::make_unique<AnalyticsClient>(QStringLiteral("phc_test"), analyticsServer.url().toString(), http);
        userId = backend.addUser(email, password);
    }

    SupabaseService& start()
    {
        service.reset();
        service = std::make_unique<SupabaseService>(backend.url(), backend.anonKey(), secrets,
                                                    environment.appData(), analytics.get());
        return *service;
    }

    QString cacheFile() const { return environment.appData() + QStringLiteral("/auth_cache.json"); }

    void storeSession(const QJsonObject& session)
    {
        secrets->write(BackendClient::defaultStorageKey, QJsonDocument(session).toJson(QJsonDocument::Compact));
    }

    QList<QJsonObject> analyticsEvents() const
    {
        QList<QJsonObject> events;
        for (const auto& request : analyticsServer.requests(QStringLiteral("/capture/")))
            events.append(request.json());
        return events;
    }
};

} // namespace cardora::test
