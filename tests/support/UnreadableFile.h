#pragma once

#include <QFile>
#include <QString>

namespace cardora::test {

// Replaces the file by one every read of which fails with an I/O error, so
// that it stays unread for the run (one that only lacked a descriptor is
// read again later). False when the link could not be made.
inline bool makeUnreadable(const QString& path)
{
    QFile::remove(path);
    return QFile::link(QStringLiteral("/proc/self/mem"), path);
}

} // namespace cardora::test
