/*
 * Keeps recent drafts in a hash under a key made from the request, with one mutex guarding the
 * hash in lookup, store and size. Callers build the key first and use the same one for lookup and
 * store. Expired entries are dropped when they are looked up or when a store overfills the cache;
 * no timer removes them, so size() may count stale ones.
 */
#include "ai/FlashcardResponseCache.h"

#include "base/Log.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <vector>

namespace cardora {

namespace {
// The limit is 300,000 ms and still valid at exactly that age; a timestamp later than now gives a
// negative age and counts as fresh.
bool expired(const QDateTime& timestamp, const QDateTime& now)
{
    return timestamp.msecsTo(now) > FlashcardResponseCache::maxAgeSeconds * 1000;
}
} // namespace

QString FlashcardResponseCache::key(const QString& text, const std::optional<QString>& deckName, const QString& cardType)
{
    // JSON quoting keeps the parts apart, and a missing deck becomes null: ["a",null,"Basic"]
    // differs from ["a","","Basic"].
    const QJsonArray parts{text, deckName ? QJsonValue(*deckName) : QJsonValue(QJsonValue::Null), cardType};
    return QString::fromUtf8(QJsonDocument(parts).toJson(QJsonDocument::Compact));
}

std::optional<FlashcardResponseCache::CachedResponse> FlashcardResponseCache::lookup(const QString& key, const QDateTime& now)
{
    QMutexLocker locker(&m_lock);
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd())
        return std::nullopt;
    if (expired(found->timestamp, now)) {
        m_entries.erase(found);
        return std::nullopt;
    }
    return *found;
}

void FlashcardResponseCache::store(const QString& key, const QString& question, const QString& answer, const QDateTime& now)
{
    QMutexLocker locker(&m_lock);
    m_entries.insert(key, CachedResponse{question, answer, now});

    if (m_entries.size() > maxEntries)
        m_entries.removeIf([&now](const auto& entry) { return expired(entry.value().timestamp, now); });

    if (m_entries.size() > maxEntries) {
        std::vector<std::pair<QDateTime, QString>> byAge;
        byAge.reserve(size_t(m_entries.size()));
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            byAge.emplace_back(it->timestamp, it.key());
        // With 51 live entries the excess is 11, leaving 40, so the next trim is several stores
        // away. nth_element gathers the 11 oldest at the front without a full sort.
        const size_t excess = size_t(m_entries.size() - entriesAfterTrim);
        std::nth_element(byAge.begin(), byAge.begin() + qsizetype(excess), byAge.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < excess; ++i)
            m_entries.remove(byAge[i].second);
    }

    logLine(QStringLiteral("💾 [Cache] Stored response (cache size: %1)").arg(m_entries.size()));
}

qsizetype FlashcardResponseCache::size() const
{
    QMutexLocker locker(&m_lock);
    return m_entries.size();
}

} // namespace cardora
