#pragma once

#include "platform/SecretStore.h"

#include <QJsonObject>
#include <QTimer>

#include <optional>

namespace cardora {

// Secrets in one JSON file of mode 0600, for desktops without a Secret
// Service. Every write replaces the file atomically. A write the disk
// refuses (a full disk) is kept: reads see it, and it is written again at
// the next change, every retryIntervalMs and when the store goes, until it
// is stored (a refreshed session must not fall back to a used one). A file
// that is there but cannot be opened or read is left as it is: the change
// is refused (lastChangeKept), and the next change reads the file again.
class FileSecretStore : public SecretStore {
public:
    static constexpr int retryIntervalMs = 3000;

    explicit FileSecretStore(QString path);
    ~FileSecretStore() override;

    const QString& path() const { return m_path; }

    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    // The same read, answered at once: a file is never slow to read.
    std::optional<QByteArray> value(const QString& key) const;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;
    bool lastChangeKept() const override { return !m_lastChangeRefused; }

    // Whether everything written is on disk.
    bool isSaved() const { return !m_unsaved; }
    void setRetryInterval(int ms) { m_retryTimer.setInterval(ms); }

private:
    // None when the file is there but could not be opened or read.
    std::optional<QJsonObject> load() const;
    void notWritten();
    void store(const QJsonObject& object);
    // Writes the file; the reason when it could not.
    std::optional<QString> save(const QJsonObject& object);
    void retry();

    QString m_path;
    // The newest secrets, while the disk has refused them.
    std::optional<QJsonObject> m_unsaved;
    QTimer m_retryTimer;
    bool m_lastChangeRefused = false;
};

} // namespace cardora
