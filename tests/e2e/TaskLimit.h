#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

#include <sys/resource.h>
#include <sys/types.h>

namespace cardora::test {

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
    QString m_root;
    QString m_group;
    std::optional<rlimit> m_before;
};

} // namespace cardora::test
