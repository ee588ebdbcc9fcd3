#include "FakeSecretStore.h"

namespace cardora::test {

std::optional<QByteArray> FakeSecretStore::read(const QString& key)
{
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        return std::nullopt;
    return *it;
}

void FakeSecretStore::write(const QString& key, const QByteArray& value)
{
    m_values.insert(key, value);
    ++m_writes;
}

void FakeSecretStore::remove(const QString& key)
{
    m_values.remove(key);
}

} // namespace cardora::test
