/*
 * Gathers log lines as they arrive, for a test to search or clear.
 */
#pragma once

#include <QString>
#include <QStringList>

namespace cardora::test {

// Collects the diagnostic lines written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    // The registered observer points at this object, so a copy would not be fed.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return m_lines; }
    bool contains(const QString& fragment) const;
    int count(const QString& fragment) const;
    void clear() { m_lines.clear(); }

private:
    int m_handle;
    QStringList m_lines;
};

} // namespace cardora::test
