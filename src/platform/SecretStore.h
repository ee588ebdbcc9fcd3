#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace cardora {

// Small secrets (the signed-in session) kept outside the settings files.
// Reads are answered at once; writes are applied in the order they were made.
class SecretStore {
public:
    virtual ~SecretStore();

    // The stored value, or nothing when the key holds none.
    virtual std::optional<QByteArray> read(const QString& key) = 0;
    virtual void write(const QString& key, const QByteArray& value) = 0;
    virtual void remove(const QString& key) = 0;

    // The desktop's Secret Service under the given service name; when no
    // Secret Service answers, a file readable only by the user in the data
    // folder, with a warning line.
    static std::shared_ptr<SecretStore> system(const QString& service);

    // The service name secrets of this app are kept under.
    static QString appServiceName();
};

} // namespace cardora
