#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QObject>

namespace cardora::test {

// An in-memory secret store. Share one instance between two services to
// stand for a restart of the app. Reads answer at once, or, after
// holdReads(), only when releaseReads() is called, like a slow keychain;
// writes likewise settle only after releaseWrites() once held.
class FakeSecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;
    QCoro::Task<void> writesSettled() override;

    // What the store holds now, without waiting.
    std::optional<QByteArray> stored(const QString& key) const;
    const QHash<QString, QByteArray>& values() const { return m_values; }
    int writeCount() const { return m_writes; }
    int readCount() const { return m_reads; }

    void holdReads() { m_holding = true; }
    void releaseReads();
    // Writes are kept at once but not settled until released, like a
    // keyring that first asks for a password.
    void holdWrites() { m_holdingWrites = true; }
    void releaseWrites();

signals:
    void readsReleased();
    void writesReleased();

private:
    QHash<QString, QByteArray> m_values;
    int m_writes = 0;
    int m_reads = 0;
    bool m_holding = false;
    bool m_holdingWrites = false;
};

} // namespace cardora::test
