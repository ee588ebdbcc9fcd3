/*
 * Finds the picture helpers a process has started by reading /proc, and tells their processor time
 * and whether their system-call filter is on. The list of helpers is read anew at each call, so
 * two calls in a row can see different ones. Beside that stand a filter that refuses user
 * namespaces and a loop that drains a descriptor.
 */
#include "PictureHelperProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace cardora::test {

namespace {

struct Helper {
    qint64 pid;
    double seconds;
};

QList<Helper> helpersOf(qint64 parentPid)
{
    QList<Helper> helpers;
    const QString parent = QString::number(parentPid);
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        // The name in parentheses may itself hold spaces or parentheses, so the fields are counted
        // from the last ')'.
        const qsizetype close = line.lastIndexOf(u')');
        if (!line.contains(QStringLiteral("(cardora-picture)")) || close < 0)
            continue;
        const QStringList fields = line.mid(close + 2).split(u' ');
        // After the name come the state at 0, the parent at 1, and the user and system ticks at 11
        // and 12. With 100 ticks a second, 80 and 30 give 1.1 seconds. State Z has ended and only
        // waits to be reaped.
        if (fields.size() > 12 && fields.at(1) == parent && fields.at(0) != u"Z")
            helpers.append({pid.toLongLong(),
                            (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(::sysconf(_SC_CLK_TCK))});
    }
    return helpers;
}

} // namespace

QList<double> pictureHelpersOf(qint64 parentPid)
{
    QList<double> seconds;
    for (const Helper& helper : helpersOf(parentPid))
        seconds.append(helper.seconds);
    return seconds;
}

qint64 pictureHelperAtWork()
{
    for (const Helper& helper : helpersOf(QCoreApplication::applicationPid()))
        if (helper.seconds >= 1.0)
            return helper.pid;
    return 0;
}

std::optional<double> pictureHelperSeconds(qint64 pid)
{
    for (const Helper& helper : helpersOf(QCoreApplication::applicationPid()))
        if (helper.pid == pid)
            return helper.seconds;
    return std::nullopt;
}

bool aPictureHelperIsAtWork()
{
    return pictureHelperAtWork() != 0;
}

int pictureHelpersShutIn(qint64 parentPid)
{
    int shutIn = 0;
    for (const Helper& helper : helpersOf(parentPid)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(helper.pid));
        if (status.open(QIODevice::ReadOnly) && status.readAll().contains("\nSeccomp:\t2\n"))
            ++shutIn;
    }
    return shutIn;
}

bool refuseUserNamespaces()
{
    // For a call other than unshare the first jump skips three steps to ALLOW; without
    // CLONE_NEWUSER the second skips one.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_unshare, 0, 3),
        // The flags' low half: the kernel reads no more.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, CLONE_NEWUSER, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // An unprivileged process may set a filter only after no_new_privs, so that comes first.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

QByteArray readToTheEnd(int fd)
{
    QByteArray read;
    char chunk[4096];
    for (ssize_t got; (got = ::read(fd, chunk, sizeof chunk)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        // An error ends the reading too, and what came before it is kept.
        if (got < 0)
            break;
        read.append(chunk, got);
    }
    return read;
}

} // namespace cardora::test
