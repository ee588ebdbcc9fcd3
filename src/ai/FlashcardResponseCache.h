#pragma once

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

namespace cardora {

// Drafts of the last five minutes, in memory only, so that the same text for
// the same deck and card type is answered again without a network round trip.
class FlashcardResponseCache {
public:
    struct CachedResponse {
        QString question;
        QString answer;
        QDateTime timestamp;
    };

    static constexpr qint64 maxAgeSeconds = 300;
    static constexpr qsizetype maxEntries = 50;
    static constexpr qsizetype entriesAfterTrim = 40;

    // The key holds the exact parts, so no two different requests share one:
    // a missing deck is not the deck named "no-deck", and a "|" inside a part
    // cannot be mistaken for a separator.
    static QString key(const QString& text, const std::optional<QString>& deckName, const QString& cardType);

    // An entry older than maxAgeSeconds is removed and not returned.
    std::optional<CachedResponse> lookup(const QString& key, const QDateTime& now = QDateTime::currentDateTimeUtc());
    // Replaces any entry under key. When the cache then holds more than
    // maxEntries, expired entries go first, then the oldest down to entriesAfterTrim.
    void store(const QString& key, const QString& question, const QString& answer,
               const QDateTime& now = QDateTime::currentDateTimeUtc());

    qsizetype size() const;

private:
    mutable QMutex m_lock;
    QHash<QString, CachedResponse> m_entries;
};

} // namespace cardora
