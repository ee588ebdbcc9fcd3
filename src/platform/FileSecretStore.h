#pragma once

#include "platform/SecretStore.h"

#include <QJsonObject>

namespace cardora {

// Secrets in one JSON file of mode 0600, for desktops without a Secret
// Service. Every write replaces the file atomically.
class FileSecretStore : public SecretStore {
public:
    explicit FileSecretStore(QString path);

    const QString& path() const { return m_path; }

    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    // The same read, answered at once: a file is never slow to read.
    std::optional<QByteArray> value(const QString& key) const;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;

private:
    QJsonObject load() const;
    void save(const QJsonObject& object);

    QString m_path;
};

} // namespace cardora
