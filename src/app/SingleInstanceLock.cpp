/*
 * Wraps a QLockFile whose path falls back to the temporary folder when the session has no runtime
 * folder.
 */
#include "app/SingleInstanceLock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace cardora {

QString SingleInstanceLock::defaultPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/cardora.lock");
}

SingleInstanceLock::SingleInstanceLock(const QString& path)
    : m_path(path)
    , m_lock(path)
{
    // Only a dead owner makes a lock stale, never its age: Cardora runs for days.
    m_lock.setStaleLockTime(0);
}

bool SingleInstanceLock::tryAcquire()
{
    // QLockFile is not recursive, so a lock already held is reported here instead of being tried
    // again.
    if (m_lock.isLocked())
        return true;
    // The lock file cannot be created in a missing folder. The zero timeout makes tryLock answer
    // at once instead of waiting for the holder.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    return m_lock.tryLock(0);
}

qint64 SingleInstanceLock::holderProcessId() const
{
    qint64 pid = -1;
    QString hostname;
    QString application;
    if (!m_lock.getLockInfo(&pid, &hostname, &application))
        return -1;
    return pid;
}

} // namespace cardora
