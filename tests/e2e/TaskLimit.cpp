/*
 * Caps how many tasks a process may have, through a pids control group for root and through the
 * soft RLIMIT_NPROC for other users. The effective user id picks the way, and TaskLimit keeps
 * either a group or the limits it first read. Callers check usable() before reach(), and lift()
 * undoes the cap on either path.
 */
#include "TaskLimit.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace cardora::test {

namespace {

bool writeText(const QString& path, const QByteArray& text)
{
    // Control files refuse a value when it is written, so the flush is needed to get past QFile's
    // buffer and see that refusal.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
}

QByteArray readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// Threads of every process of the user.
qint64 userTasks(uid_t uid)
{
    qint64 tasks = 0;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        QFile status(QStringLiteral("/proc/%1/status").arg(process));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        bool mine = false;
        // The kernel lists Uid before Threads, so one pass is enough; the first Uid number is the
        // real user id.
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Uid:"))
                mine = line.mid(4).simplified().split(' ').value(0).toUInt() == uid;
            else if (mine && line.startsWith("Threads:"))
                tasks += line.mid(8).trimmed().toLongLong();
        }
    }
    return tasks;
}

} // namespace

PidsGroup::PidsGroup(const QString& name)
{
    if (::geteuid() != 0)
        return;
    for (const QString& root : {QStringLiteral("/sys/fs/cgroup/pids"), QStringLiteral("/sys/fs/cgroup")}) {
        if (!QFile::exists(root + QStringLiteral("/cgroup.procs")))
            continue;
        // In the unified hierarchy a child group has pids.max only once its parent hands the
        // controller down.
        if (root == u"/sys/fs/cgroup")
            writeText(root + QStringLiteral("/cgroup.subtree_control"), "+pids");
        const QString group = root + u'/' + name;
        if (QDir().mkpath(group) && QFile::exists(group + QStringLiteral("/pids.max"))) {
            m_root = root;
            m_group = group;
            m_procs = QFile::encodeName(group + QStringLiteral("/cgroup.procs"));
            return;
        }
        QDir().rmdir(group);
    }
}

PidsGroup::~PidsGroup()
{
    if (m_group.isEmpty())
        return;
    // A group that still holds processes cannot be removed, so each is moved out first, one pid
    // per write.
    for (const QByteArray& task : readText(m_group + QStringLiteral("/cgroup.procs")).split('\n'))
        if (!task.isEmpty())
            writeText(m_root + QStringLiteral("/cgroup.procs"), task);
    QDir().rmdir(m_group);
}

bool PidsGroup::setMax(const QByteArray& max)
{
    return usable() && writeText(m_group + QStringLiteral("/pids.max"), max);
}

qint64 PidsGroup::current() const
{
    return usable() ? readText(m_group + QStringLiteral("/pids.current")).toLongLong() : 0;
}

bool PidsGroup::add(pid_t pid)
{
    return usable() && writeText(QFile::decodeName(m_procs), QByteArray::number(pid));
}

void PidsGroup::enter() const
{
    // The path was encoded in the constructor, so nothing is allocated here between fork and exec;
    // writing "0" names the writing process itself.
    const int fd = ::open(m_procs.constData(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)!::write(fd, "0", 1);
        ::close(fd);
    }
}

TaskLimit::TaskLimit(pid_t pid)
    : m_pid(pid)
{
    if (::geteuid() != 0)
        return;
    m_group.emplace(QStringLiteral("cardora-task-limit-%1").arg(pid));
    if (!m_group->add(pid))
        m_group.reset();
}

TaskLimit::~TaskLimit()
{
    lift();
}

bool TaskLimit::usable() const
{
    return ::geteuid() != 0 || m_group.has_value();
}

bool TaskLimit::reach(int room)
{
    if (m_group) {
        // A failed read gives 0, which is refused rather than taken as a count. With 12 tasks and
        // room 1, the maximum becomes 13.
        const qint64 current = m_group->current();
        return current > 0 && m_group->setMax(QByteArray::number(current + room));
    }
    rlimit now{};
    if (::prlimit(m_pid, RLIMIT_NPROC, nullptr, &now) != 0)
        return false;
    // Kept from the first call only, so a second reach() does not save the lowered limit as the
    // one to restore.
    if (!m_before)
        m_before = now;
    // The limit counts every task of the user: none more than they have,
    // plus the room asked for.
    const rlimit held{rlim_t(room == 0 ? 0 : userTasks(::getuid()) + room), now.rlim_max};
    return ::prlimit(m_pid, RLIMIT_NPROC, &held, nullptr) == 0;
}

void TaskLimit::lift()
{
    if (m_group)
        m_group->setMax("max");
    else if (m_before)
        ::prlimit(m_pid, RLIMIT_NPROC, &*m_before, nullptr);
}

} // namespace cardora::test
