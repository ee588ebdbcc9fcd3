#pragma once

#include <QByteArray>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace cardora {

// Small secrets (the signed-in session) kept outside the settings files.
// Reads are asynchronous: the desktop's Secret Service may take its time,
// and the GUI thread never waits for it. Writes are applied in the order
// they were made, and a read sees the latest write at once.
class SecretStore {
public:
    virtual ~SecretStore();

    // The stored value, or nothing when the key holds none. Never throws.
    virtual QCoro::Task<std::optional<QByteArray>> read(QString key) = 0;
    virtual void write(const QString& key, const QByteArray& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Finishes once the writes and removals made so far have been stored
    // (or kept elsewhere, as the store does when it cannot). Never throws.
    virtual QCoro::Task<void> writesSettled();
    // Whether the latest write or removal carried out was stored (or kept
    // elsewhere, as above); false when it was refused because the file
    // holding the secrets could not be read, which is then left as it is.
    virtual bool lastChangeKept() const;

    // The desktop's Secret Service under the given service name; when no
    // Secret Service answers, a file readable only by the user in the data
    // folder, with a warning line. Which of the two is found out by the
    // first operation, without blocking.
    static std::shared_ptr<SecretStore> system(const QString& service);

    // The service name secrets of this app are kept under.
    static QString appServiceName();
};

} // namespace cardora
