#pragma once

#include "platform/SecretStore.h"

#include <QHash>
#include <QObject>

#include <deque>
#include <memory>

namespace QKeychain {
class Job;
}

namespace cardora {

class FileSecretStore;

// Secrets in the desktop's Secret Service through QtKeychain. A read waits
// for the Secret Service however late it answers (a locked keyring asks for
// its password first). When there is none (no session bus, no daemon), it
// fails, or it answers reads but refuses to store (a locked keyring nobody
// can unlock), the store turns for good to a private file at fallbackPath, with
// a warning line; without a fallback path such reads give nothing. A secret
// the Secret Service does not hold is looked up in that file, so one kept
// there by an earlier run is still found; one the Secret Service confirms is
// taken out of the file, so the two never disagree.
class KeychainSecretStore : public QObject, public SecretStore {
    Q_OBJECT
public:
    explicit KeychainSecretStore(QString service, QString fallbackPath = {}, QObject* parent = nullptr);
    ~KeychainSecretStore() override;

    // Whether a Secret Service answers at all (a missing entry is an answer).
    QCoro::Task<bool> answers();
    // True once the store has turned to its file.
    bool usesFallback() const { return m_fallback != nullptr; }

    QCoro::Task<std::optional<QByteArray>> read(QString key) override;
    void write(const QString& key, const QByteArray& value) override;
    void remove(const QString& key) override;
    QCoro::Task<void> writesSettled() override;
    // The Secret Service keeps what it confirms; the file may refuse.
    bool lastChangeKept() const override;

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
    QCoro::Task<ReadResult> readFromService(QString key);
    void turnToFallback();
    // The file's copy of a secret the Secret Service does not hold.
    std::optional<QByteArray> leftInFile(const QString& key) const;
    void forgetInFile(const QString& key);
    void apply(const Pending& operation);
    void startNext();

    QString m_service;
    QString m_fallbackPath;
    std::unique_ptr<FileSecretStore> m_fallback;
    bool m_serviceAnswered = false;
    std::deque<Pending> m_pending;
    bool m_running = false;
    // Values written but not yet confirmed, so a read sees the latest write.
    QHash<QString, std::optional<QByteArray>> m_unconfirmed;
};

} // namespace cardora
