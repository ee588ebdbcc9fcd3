/*
 * Supplies the defaults for a store that has nothing pending and keeps each change, and builds the
 * keychain-backed store with secrets.json in the data folder as its file.
 */
#include "platform/SecretStore.h"

#include "base/AppPaths.h"
#include "platform/KeychainSecretStore.h"

namespace cardora {

SecretStore::~SecretStore() = default;

QCoro::Task<void> SecretStore::writesSettled()
{
    co_return;
}

bool SecretStore::lastChangeKept() const
{
    return true;
}

QString SecretStore::appServiceName()
{
    return QStringLiteral("org.cardora.Cardora");
}

std::shared_ptr<SecretStore> SecretStore::system(const QString& service)
{
    return std::make_shared<KeychainSecretStore>(service, AppPaths::dataFile(QStringLiteral("secrets.json")));
}

} // namespace cardora
