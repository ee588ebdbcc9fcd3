#include "platform/SecretStore.h"

#include "base/AppPaths.h"
#include "platform/FileSecretStore.h"
#include "platform/KeychainSecretStore.h"
#include "base/Log.h"

namespace cardora {

SecretStore::~SecretStore() = default;

QString SecretStore::appServiceName()
{
    return QStringLiteral("org.cardora.Cardora");
}

std::shared_ptr<SecretStore> SecretStore::system(const QString& service)
{
    auto keychain = std::make_shared<KeychainSecretStore>(service);
    if (keychain->answers())
        return keychain;
    const QString path = AppPaths::dataFile(QStringLiteral("secrets.json"));
    logLine(QStringLiteral("⚠️ No Secret Service answered: the session is kept in %1, readable only by you").arg(path));
    return std::make_shared<FileSecretStore>(path);
}

} // namespace cardora
