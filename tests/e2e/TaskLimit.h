#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/resource.h>
#include <sys/types.h>

namespace cardora::test {

// A pids control group of root's, made for a test and gone with it; tasks
// still in it then go back to the root group. Empty (unusable) for other
// users or where no pids controller can be had.
class PidsGroup {
public:
    explicit PidsGroup(const QString& name);
    ~PidsGroup();
    PidsGroup(const PidsGroup&) = delete;
    PidsGroup& operator=(const PidsGroup&) = delete;

    bool usable() const { return !m_group.isEmpty(); }
    // The tasks it may hold: a number, or "max".
    bool setMax(const QByteArray& max);
    qint64 current() const;
    bool add(pid_t pid);
    // Moves the calling process in; for a child between fork and exec,
    // so async-signal-safe.
    void enter() const;

private:
    QString m_root;
    QString m_group;
    QByteArray m_procs;
};

// A process's tasks held at the count it has: no thread or process more
// can be made. Root's tasks count against no RLIMIT_NPROC, so a root test
// holds them in a pids group of their own; another user's by the soft
// RLIMIT_NPROC, as a user reaching their limit does. room() leaves that
// many tasks more.
class TaskLimit {
public:
    explicit TaskLimit(pid_t pid);
    ~TaskLimit();
    TaskLimit(const TaskLimit&) = delete;
    TaskLimit& operator=(const TaskLimit&) = delete;

    bool usable() const;
    bool reach(int room = 0);
    void lift();

private:
    pid_t m_pid;
    std::optional<PidsGroup> m_group;
    std::optional<rlimit> m_before;
};

} // namespace cardora::test
