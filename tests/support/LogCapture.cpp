/*
 * Subscribes to the log for the object's lifetime; the observer holds this, so the destructor must
 * remove it.
 */
#include "LogCapture.h"

#include "base/Log.h"

namespace cardora::test {

LogCapture::LogCapture()
    : m_handle(addLogObserver([this](const QString& line) { m_lines.append(line); }))
{
}

LogCapture::~LogCapture()
{
    removeLogObserver(m_handle);
}

bool LogCapture::contains(const QString& fragment) const
{
    return count(fragment) > 0;
}

// Counts lines, not occurrences within a line.
int LogCapture::count(const QString& fragment) const
{
    int n = 0;
    for (const auto& line : m_lines)
        if (line.contains(fragment))
            ++n;
    return n;
}

} // namespace cardora::test
