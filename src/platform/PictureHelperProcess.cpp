#include "platform/PictureHelperProcess.h"

#include "base/PictureWire.h"
#include "base/SpareDescriptor.h"

#include <QMutex>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <fcntl.h>
#include <poll.h>
#include <set>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cardora {

namespace {

// The helpers alive, for the quit. Never destroyed: threads of reads and of
// the helpers started ahead may still reap theirs while the process ends.
struct Running {
    QMutex lock;
    std::set<pid_t> pids;
};
Running& runningHelpers()
{
    static auto* running = new Running;
    return *running;
}
std::atomic<bool> quitting{false};

// The helper's environment: only what a decode needs, so that a decoder
// exploit finds no display, session bus, X authority, agent or app
// variable to use. The locale; the sanitizers' settings in a sanitizer
// build; where fontconfig's own configuration is, if it is not the
// system's (a drawing's text); and, for a large picture, large pages for its
// allocator, where the kernel gives them: a decode writes megabytes into
// fresh memory, and on some machines each small page's first touch costs
// more than the decode of its pixels (a small picture's decode costs less
// than the large pages' clearing). No home or cache folder: the helper
// writes no file.
std::vector<QByteArray> helperEnvironment(bool largePages)
{
    // Read by name, under Qt's environment lock: walking environ races with a
    // thread that sets a variable (setenv may free the array under the walk).
    static constexpr const char* kept[] = {
        "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY",
        "LC_MESSAGES", "LC_PAPER", "LC_NAME", "LC_ADDRESS", "LC_TELEPHONE", "LC_MEASUREMENT", "LC_IDENTIFICATION",
        "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "ASAN_SYMBOLIZER_PATH",
        "FONTCONFIG_FILE", "FONTCONFIG_PATH"};
    std::vector<QByteArray> variables;
    for (const char* name : kept) {
        const QByteArray value = qgetenv(name);
        if (!value.isNull())
            variables.push_back(QByteArray(name) + '=' + value);
    }
    const QByteArray ours = largePages ? "glibc.malloc.hugetlb=1" : "";
    QByteArray tunables = qgetenv("GLIBC_TUNABLES");
    if (!ours.isEmpty())
        tunables += (tunables.isEmpty() ? "" : ":") + ours;
    if (!tunables.isEmpty())
        variables.push_back("GLIBC_TUNABLES=" + tunables);
    return variables;
}

// The helper and everything in its session: its group is its session's, and
// its number stays its own until it is reaped, a zombie's included.
void killSession(pid_t pid)
{
    if (::kill(-pid, SIGKILL) != 0)
        ::kill(pid, SIGKILL);
}

bool operator==(const PictureHelperLimits& a, const PictureHelperLimits& b)
{
    return a.memoryMegabytes == b.memoryMegabytes && a.cpuSeconds == b.cpuSeconds;
}

} // namespace

void Fd::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

PictureHelperProcess PictureHelperProcess::start(const QByteArray& program, const PictureHelperLimits& limits,
                                                 bool largePages, const QStringList& request)
{
    PictureHelperProcess helper;
    // The bytes go through a socket: a helper that ends before reading them
    // all gives us an error to see, not SIGPIPE.
    int input[2], output[2], errors[2];
    // At the limit of open files the spare descriptor makes room for one
    // more; past that, the start fails with the cause told.
    const auto made = [&helper](const std::function<bool()>& make) {
        if (openWithSpare(make))
            return true;
        helper.startError = errno;
        return false;
    };
    if (!made([&input] { return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) == 0; }))
        return helper;
    Fd inputRead(input[0]), inputWrite(input[1]);
    if (!made([&output] { return ::pipe2(output, O_CLOEXEC) == 0; }))
        return helper;
    Fd outputRead(output[0]), outputWrite(output[1]);
    // Its error output is ours to read, never the terminal we were started
    // from: a helper could type into a terminal it holds.
    if (!made([&errors] { return ::pipe2(errors, O_CLOEXEC | O_NONBLOCK) == 0; }))
        return helper;
    Fd errorsRead(errors[0]), errorsWrite(errors[1]);
    // A copy of megabytes comes back in a few wake-ups, not one per 64 KiB.
    ::fcntl(outputRead.get(), F_SETPIPE_SZ, 1 << 20);
    // Only our end is non-blocking: the helper writes as usual.
    ::fcntl(errorsWrite.get(), F_SETFL, 0);

    // Our pid: a helper whose parent died before it could ask for the
    // parent-death signal sees that it is no longer ours, and ends.
    QList<QByteArray> words{program, "--memory-mb", QByteArray::number(limits.memoryMegabytes), "--cpu-seconds",
                            QByteArray::number(limits.cpuSeconds), "--parent", QByteArray::number(::getpid())};
    for (const QString& argument : request)
        words.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const std::vector<QByteArray> variablesKept = helperEnvironment(largePages);
    std::vector<char*> envp;
    for (const QByteArray& variable : variablesKept)
        envp.push_back(const_cast<char*>(variable.constData()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorsWrite.get(), STDERR_FILENO);
    // A session of its own: no controlling terminal, and a group of its own
    // that one kill ends whole.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    {
        Running& running = runningHelpers();
        QMutexLocker locker(&running.lock);
        if (!quitting.load()) {
            helper.startError = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(),
                                              envp.data());
            if (helper.startError != 0)
                pid = -1;
        }
        if (pid > 0)
            running.pids.insert(pid);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0)
        return helper;
    helper.pid = pid;
    helper.input = inputWrite.release();
    helper.output = outputRead.release();
    helper.errors = errorsRead.release();
    helper.program = program;
    helper.limits = limits;
    helper.largePages = largePages;
    return helper;
}

bool PictureHelperProcess::sameKind(const QByteArray& otherProgram, const PictureHelperLimits& otherLimits,
                                    bool otherLargePages) const
{
    return program == otherProgram && limits == otherLimits && largePages == otherLargePages;
}

void PictureHelperProcess::discard()
{
    if (pid > 0)
        kill(pid);
    for (int fd : {input, output, errors})
        if (fd >= 0)
            ::close(fd);
    pid = input = output = errors = -1;
}

PictureHelperProcess::Reaped PictureHelperProcess::reap(pid_t pid)
{
    siginfo_t ended{};
    while (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        Running& running = runningHelpers();
        QMutexLocker locker(&running.lock);
        running.pids.erase(pid);
    }
    Reaped reaped;
    rusage usage{};
    while (::wait4(pid, &reaped.status, 0, &usage) < 0 && errno == EINTR) {
    }
    reaped.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                      + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return reaped;
}

PictureHelperProcess::Reaped PictureHelperProcess::kill(pid_t pid)
{
    killSession(pid);
    return reap(pid);
}

bool PictureHelperProcess::endsBy(pid_t pid, const QDeadlineTimer& deadline, int wake)
{
    const Fd process(int(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        const int tick = int(std::clamp<qint64>(deadline.remainingTime(), 0, 1000));
        if (process.get() >= 0) {
            pollfd fds[2] = {{process.get(), POLLIN, 0}, {wake, POLLIN, 0}};
            const int ready = ::poll(fds, wake >= 0 ? 2 : 1, tick);
            if (ready > 0 && (fds[0].revents & POLLIN))
                return true;
            if (ready > 0 && wake >= 0 && (fds[1].revents & POLLIN))
                return false;
            if (ready < 0 && errno != EINTR)
                return false;
        } else {
            // No pidfd (an old kernel): looked at every few milliseconds.
            siginfo_t ended{};
            if (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid)
                return true;
            pollfd fds[1] = {{wake, POLLIN, 0}};
            if (::poll(fds, wake >= 0 ? 1 : 0, std::min(tick, 5)) > 0)
                return false;
        }
        if (deadline.hasExpired())
            return false;
    }
}

void PictureHelperProcess::stopAll()
{
    Running& running = runningHelpers();
    QMutexLocker locker(&running.lock);
    quitting.store(true);
    for (const pid_t pid : running.pids)
        killSession(pid);
}

bool PictureHelperProcess::stopped()
{
    return quitting.load();
}

bool PictureHelperErrors::readFrom(int fd)
{
    if (fd < 0)
        return true;
    // At most a pipe's worth a call: a helper that writes without end never
    // keeps its reader from its deadline.
    char chunk[4096];
    for (int chunks = 0; chunks < 16; ++chunks) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            return true;
        if (got < 0)
            return errno != EAGAIN;
        // Past the bound it is read and dropped, so the helper never waits
        // on a full pipe.
        m_text.append(chunk, std::min<qsizetype>(got, std::max<qsizetype>(kept - m_text.size(), 0)));
    }
    return false;
}

QStringList PictureHelperErrors::lines() const
{
    QStringList lines;
    for (const QByteArray& bytes : m_text.split('\n')) {
        if (bytes.isEmpty() || bytes.startsWith(PictureHelperWall::linePrefix))
            continue;
        // Its words are the helper's, shown as text and nothing else: a
        // terminal reading the log takes C1 codes (CSI, OSC) as C0 escapes.
        QString line = QString::fromUtf8(bytes.left(300 * 4)).left(300);
        for (QChar& c : line)
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
                c = u' ';
        lines.append(line);
    }
    return lines;
}

} // namespace cardora
