#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <deque>

namespace QKeychain {
class Job;
}

namespace cardora {

// Secrets in the desktop's Secret Service through QtKeychain.
class KeychainSecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    explicit KeychainSecretStore(QString service, QObject* parent = nullptr);
    ~KeychainSecretStore() override;

    // Whether a Secret Service answers at all (a missing entry is an answer).
    bool answers();

    std::optional<QByteArray> read(const QString& key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

    // Writes and removals not yet confirmed by the Secret Service.
    bool hasPendingWrites() const { return !m_pending.empty() || m_running; }

signals:
    void pendingWritesDone();

private:
    struct Pending {
        QString key;
        std::optional<QByteArray> value; // nothing: remove
    };
    struct ReadResult {
        bool answered = false;
        bool found = false;
        QByteArray value;
    };
    ReadResult readNow(const QString& key);
    void startNext();

    QString m_service;
    std::deque<Pending> m_pending;
    bool m_running = false;
    // Values written but not yet confirmed, so a read sees the latest write.
    QHash<QString, std::optional<QByteArray>> m_unconfirmed;
};

} // namespace cardora
