#pragma once

#include <QString>
#include <QStringList>

namespace cardora {

// The notices of one place that still hold, most recent last: each says a
// change to one file is not kept. Only the most recent shows; when it is
// withdrawn (its file is kept again) or dismissed, the one before it shows
// again, so a later notice never hides an earlier one for good.
class PendingNotices {
public:
    // Told now: it shows, before every other.
    void tell(const QString& notice)
    {
        m_pending.removeAll(notice);
        m_pending.append(notice);
    }
    // Their changes are kept again: they go, wherever they stand.
    void withdraw(const QStringList& notices)
    {
        for (const QString& notice : notices)
            m_pending.removeAll(notice);
    }
    // The user closed the one shown.
    void dismissShown()
    {
        if (!m_pending.isEmpty())
            m_pending.removeLast();
    }
    void clear() { m_pending.clear(); }
    bool holds(const QString& notice) const { return m_pending.contains(notice); }
    // Empty when none holds.
    QString shown() const { return m_pending.isEmpty() ? QString() : m_pending.last(); }

private:
    QStringList m_pending;
};

} // namespace cardora
