/*
 * Answers secret-store calls from one hash, with gates that a test can hold shut: a held read or
 * settle waits on a signal, and a release clears the flag before emitting it.
 */
#include "FakeSecretStore.h"

#include <QCoroSignal>
#include <QPointer>

namespace cardora::test {

QCoro::Task<std::optional<QByteArray>> FakeSecretStore::read(QString key)
{
    ++m_reads;
    if (m_holding) {
        // The store may be destroyed during the wait, so a guarded pointer decides whether its
        // members can still be used. The lookup afterwards sees writes made while held.
        QPointer<FakeSecretStore> self(this);
        co_await qCoro(this, &FakeSecretStore::readsReleased);
        if (!self)
            co_return std::nullopt;
    }
    co_return stored(key);
}

std::optional<QByteArray> FakeSecretStore::stored(const QString& key) const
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

QCoro::Task<void> FakeSecretStore::writesSettled()
{
    if (m_holdingWrites)
        co_await qCoro(this, &FakeSecretStore::writesReleased);
}

void FakeSecretStore::releaseWrites()
{
    m_holdingWrites = false;
    emit writesReleased();
}

void FakeSecretStore::releaseReads()
{
    m_holding = false;
    emit readsReleased();
}

} // namespace cardora::test
