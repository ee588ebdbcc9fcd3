#pragma once

#include "platform/SecretStore.h"

#include <QHash>

namespace cardora::test {

// An in-memory secret store. Share one instance between two services to
// stand for a restart of the app.
class FakeSecretStore : public SecretStore {
public:
    std::optional<QByteArray> read(const QString& key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

    const QHash<QString, QByteArray>& values() const { return m_values; }
    int writeCount() const { return m_writes; }

private:
    QHash<QString, QByteArray> m_values;
    int m_writes = 0;
};

} // namespace cardora::test
