#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QObject>

namespace cardora::test {

// An in-memory secret store. Share one instance between two services to
// stand for a restart of the app. Reads answer at once, or, after
// holdReads(), only when releaseReads() is called, like a slow keychain.
class FakeSecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

    // What the store holds now, without waiting.
    std::optional<QByteArray> stored(const QString& key) const;
    const QHash<QString, QByteArray>& values() const { return m_values; }
    int writeCount() const { return m_writes; }
    int readCount() const { return m_reads; }

    void holdReads() { m_holding = true; }
    void releaseReads();

signals:
    void readsReleased();

private:
    QHash<QString, QByteArray> m_values;
    int m_writes = 0;
    int m_reads = 0;
    bool m_holding = false;
};

} // namespace cardora::test
