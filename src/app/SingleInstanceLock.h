#pragma once

#include <QLockFile>
#include <QString>

namespace cardora {

// One Cardora per user session: a lock file in the runtime folder, held for
// the life of the process. A lock left behind by a copy that crashed names a
// process that no longer runs and is taken over.
class SingleInstanceLock {
public:
    // $XDG_RUNTIME_DIR/cardora.lock
    static QString defaultPath();

    explicit SingleInstanceLock(const QString& path);

    // True when this process holds the lock (now or already).
    bool tryAcquire();
    bool isHeld() const { return m_lock.isLocked(); }
    // Lets go of the lock before the process ends (a start that gave up).
    void release() { m_lock.unlock(); }
    // The process holding the lock, when another one does.
    qint64 holderProcessId() const;
    QString path() const { return m_path; }

private:
    QString m_path;
    QLockFile m_lock;
};

} // namespace cardora
