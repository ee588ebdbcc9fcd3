/*
 * Runs the picture helper as a child process under conditions a test chooses, and reports what
 * became of it. One way, a single call feeds it a picture, measures its answer against the wall
 * clock, reaps it and returns the outcome. The other way, an object keeps a helper started without
 * a request, which can be looked at through /proc and is killed with the object if still alive.
 * Both go through the same fork, where the order of the set-up steps matters, and collect the
 * error output in a memory file.
 */
#include "PictureHelperRun.h"

#include "PictureHelperProcesses.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cardora::test {

namespace {

// The child's exit when what the test asked could not be set up.
constexpr int setupFailed = 120;

// What the app hands a helper of its own environment, and the test's own.
std::vector<QByteArray> environmentFor(const PictureHelperRun::Setup& setup)
{
    static constexpr const char* kept[] = {"LANG", "LC_ALL", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS",
                                           "ASAN_SYMBOLIZER_PATH", "FONTCONFIG_FILE", "FONTCONFIG_PATH"};
    std::vector<QByteArray> variables;
    for (const char* name : kept)
        if (const QByteArray value = qgetenv(name); !value.isNull())
            variables.push_back(QByteArray(name) + '=' + value);
    for (const QByteArray& variable : setup.variables)
        variables.push_back(variable);
    return variables;
}

// Started with these descriptors as its standard input, output and error;
// only what is safe after a fork happens in the child. 0 when it failed.
pid_t start(const PictureHelperRun::Setup& setup, const QStringList& request, int input, int output, int errors)
{
    // Arguments and environment are built before the fork, as the child should not allocate. argv
    // and envp only point into words and variables, which must stay unchanged from then on.
    QList<QByteArray> words{QFile::encodeName(IsolatedPictureReader::helperPath()),
                            "--memory-mb",
                            QByteArray::number(setup.limits.memoryMegabytes),
                            "--cpu-seconds",
                            QByteArray::number(setup.limits.cpuSeconds)};
    for (const QString& word : request)
        words.append(word.toLatin1());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> variables = environmentFor(setup);
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    const std::vector<gid_t> groups = setup.groups;
    constexpr uid_t nobody = 65534;

    const pid_t pid = ::fork();
    if (pid != 0)
        return std::max(pid, 0);
    // Mounting needs privileges that becoming nobody gives up, so it comes first. The mounts are
    // made private so that the empty /proc does not spread outside this namespace.
    if (setup.withoutProc
        && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount("none", "/proc", "tmpfs", 0, "size=16k") != 0))
        ::_exit(setupFailed);
    if (setup.withoutUserNamespaces && !refuseUserNamespaces())
        ::_exit(setupFailed + 1);
    // Groups, then group, then user: once the user is nobody, the other two could no longer be
    // changed.
    if (setup.asNobody
        && (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(nobody, nobody, nobody) != 0
            || ::setresuid(nobody, nobody, nobody) != 0))
        ::_exit(setupFailed + 2);
    // This needs a user namespace of its own, so tasks asked for together with
    // withoutUserNamespaces end in exit 123.
    if (setup.tasks > 0) {
        // Made as nobody: the tasks of nobody in it alone count.
        const rlimit bound{rlim_t(setup.tasks), rlim_t(setup.tasks)};
        if (!setup.asNobody || ::unshare(CLONE_NEWUSER) != 0 || ::setrlimit(RLIMIT_NPROC, &bound) != 0)
            ::_exit(setupFailed + 3);
    }
    if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 || ::dup2(errors, STDERR_FILENO) < 0)
        ::_exit(setupFailed + 4);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(setupFailed + 5);
}

} // namespace

bool PictureHelperRun::Outcome::exitedWith(int code) const
{
    return !pastWallClock && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

QByteArray PictureHelperRun::Outcome::described() const
{
    QByteArray text = pastWallClock        ? QByteArray("killed past its wall clock")
                    : WIFSIGNALED(status) ? "ended on signal " + QByteArray::number(WTERMSIG(status))
                                          : "ended with " + QByteArray::number(WEXITSTATUS(status));
    if (answered)
        text += ", verdict " + QByteArray::number(head.verdict) + ", copy " + QByteArray::number(head.copyWidth)
              + 'x' + QByteArray::number(head.copyHeight);
    if (WIFEXITED(status) && WEXITSTATUS(status) >= setupFailed)
        text += " (the test's setup failed)";
    return text + ", said:\n" + errors;
}

PictureHelperRun::Outcome PictureHelperRun::read(const Setup& setup, const PictureRequest& request,
                                                 const QByteArray& picture)
{
    Outcome outcome;
    // Its input a file of the picture's bytes, its error output a file:
    // nothing it reads or writes waits for this side.
    const int input = ::memfd_create("picture", MFD_CLOEXEC);
    const int errors = ::memfd_create("errors", MFD_CLOEXEC);
    int output[2] = {-1, -1};
    // The child shares the file offset, so the input is rewound after the write; otherwise the
    // helper would find itself at the end.
    if (input < 0 || errors < 0 || ::pipe2(output, O_CLOEXEC) != 0
        || ::write(input, picture.constData(), size_t(picture.size())) != picture.size()
        || ::lseek(input, 0, SEEK_SET) != 0) {
        for (const int fd : {input, errors, output[0], output[1]})
            if (fd >= 0)
                ::close(fd);
        return outcome;
    }
    // This side's copy of the write end must be closed after the start, or the loop would never
    // see the answer end.
    const pid_t pid = start(setup, request.arguments(), input, output[1], errors);
    ::close(input);
    ::close(output[1]);
    QByteArray answer;
    qint64 bodyRead = 0;
    const QDeadlineTimer deadline(setup.limits.wallMilliseconds);
    while (pid > 0) {
        pollfd ready{output[0], POLLIN, 0};
        const int count = ::poll(&ready, 1, int(std::clamp<qint64>(deadline.remainingTime(), 0, 1000)));
        if (count < 0 && errno != EINTR)
            break;
        if (count > 0) {
            char chunk[1 << 16];
            const ssize_t got = ::read(output[0], chunk, sizeof chunk);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                break;
            // The rows are not kept: only their count.
            const qsizetype headPart =
                std::clamp<qsizetype>(qsizetype(sizeof outcome.head) - answer.size(), 0, std::max<ssize_t>(got, 0));
            // Bytes go to the head until it is full, and the rest are counted. Were the head 16
            // bytes with 10 already here, a read of 100 would add 6 to answer and 94 to bodyRead.
            answer.append(chunk, headPart);
            bodyRead += std::max<ssize_t>(got, 0) - headPart;
        }
        if (deadline.hasExpired()) {
            ::kill(pid, SIGKILL);
            outcome.pastWallClock = true;
            break;
        }
    }
    ::close(output[0]);
    // Reaped whichever way the loop ended, so that status is filled in and no zombie stays behind.
    if (pid > 0)
        while (::waitpid(pid, &outcome.status, 0) < 0 && errno == EINTR) {
        }
    ::lseek(errors, 0, SEEK_SET);
    outcome.errors = readToTheEnd(errors);
    ::close(errors);
    if (answer.size() >= qsizetype(sizeof outcome.head)) {
        std::memcpy(&outcome.head, answer.constData(), sizeof outcome.head);
        // An answer counts only when whole: the mark fits and the body is exactly as long as the
        // head declares, neither cut short nor overlong.
        outcome.answered = outcome.head.mark == PictureAnswerHead::magic
                        && bodyRead == outcome.head.bodyBytes();
    }
    return outcome;
}

PictureHelperRun::PictureHelperRun(const Setup& setup)
    : m_filtersBefore(setup.withoutUserNamespaces)
{
    int input[2] = {-1, -1};
    m_errors = ::memfd_create("errors", MFD_CLOEXEC);
    const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (m_errors >= 0 && output >= 0 && ::pipe2(input, O_CLOEXEC) == 0) {
        // Without a request the helper gets only its limits as arguments. The write end of its
        // input is kept in m_input, so the input does not end here.
        m_pid = start(setup, {}, input[0], output, m_errors);
        ::close(input[0]);
        m_input = input[1];
    }
    if (output >= 0)
        ::close(output);
}

PictureHelperRun::~PictureHelperRun()
{
    int status = 0;
    // A helper that has already ended is reaped by this check; only one still running is killed
    // and waited for.
    if (m_pid > 0 && !ended(&status)) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    for (const int fd : {m_input, m_errors})
        if (fd >= 0)
            ::close(fd);
}

QByteArray PictureHelperRun::status() const
{
    QFile file(QStringLiteral("/proc/%1/status").arg(m_pid));
    return m_pid > 0 && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool PictureHelperRun::shutIn() const
{
    // Its own filter on top of the one the test may have set before it
    // started.
    const QByteArray seen = status();
    // Until execve the child bears the test's own name, hence the check of the name. Mode 2 may
    // come from the test's filter alone, so the count decides: with that filter set, 2 passes and
    // 1 does not. A missing count reads as -1 and fails.
    return seen.startsWith("Name:\tcardora-picture\n") && seen.contains("\nSeccomp:\t2\n")
        && statusFigure(seen, "Seccomp_filters") > (m_filtersBefore ? 1 : 0);
}

bool PictureHelperRun::ended(int* status)
{
    if (m_pid <= 0)
        return true;
    if (::waitpid(m_pid, status, WNOHANG) != m_pid)
        return false;
    // Once reaped, the number may be given to another process, and 0 keeps the destructor from
    // signalling it. Later calls return true and leave status unwritten.
    m_pid = 0;
    return true;
}

qint64 statusFigure(const QByteArray& status, const QByteArray& name)
{
    const qsizetype at = status.indexOf('\n' + name + ':');
    if (at < 0)
        return -1;
    // Skips the line break, the name and the colon: Seccomp_filters has 15 letters, so found at
    // 100 its value starts at 117. Only the first word is read, so "1234 kB" gives 1234.
    const qsizetype from = at + name.size() + 2;
    bool number = false;
    const qint64 figure =
        status.mid(from, status.indexOf('\n', from) - from).trimmed().split(' ').value(0).toLongLong(&number);
    return number ? figure : -1;
}

} // namespace cardora::test
