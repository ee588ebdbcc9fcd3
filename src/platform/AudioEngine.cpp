#include "platform/AudioEngine.h"

#include "base/ControlCharacters.h"
#include "base/Errors.h"
#include "platform/AudioPlayer.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace cardora {

namespace {

// What is kept of the helper's answer and of its error output.
constexpr qsizetype keptBytes = 4096;

// The helper's environment: what the sound libraries need to find the
// user's sound server and their own plugins, and nothing of the display,
// its X authority or the user's agents. Read by name, under Qt's
// environment lock.
std::vector<QByteArray> helperEnvironment()
{
    static constexpr const char* kept[] = {
        "HOME", "USER", "LOGNAME", "PATH", "TMPDIR",
        "LANG", "LANGUAGE", "LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LC_NUMERIC",
        "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS",
        "XDG_CACHE_HOME", "DBUS_SESSION_BUS_ADDRESS",
        "PULSE_SERVER", "PULSE_COOKIE", "PULSE_SINK", "PULSE_CLIENTCONFIG", "PULSE_RUNTIME_PATH",
        "PIPEWIRE_RUNTIME_DIR", "PIPEWIRE_REMOTE", "ALSA_CONFIG_PATH", "ALSA_CARD",
        "GST_PLUGIN_PATH", "GST_PLUGIN_SYSTEM_PATH", "GST_PLUGIN_SCANNER", "GST_REGISTRY", "GST_DEBUG",
        "LD_LIBRARY_PATH", "QT_PLUGIN_PATH", "QT_MEDIA_BACKEND", "QT_LOGGING_RULES",
        "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "ASAN_SYMBOLIZER_PATH"};
    std::vector<QByteArray> variables;
    for (const char* name : kept) {
        const QByteArray value = qgetenv(name);
        if (!value.isNull())
            variables.push_back(QByteArray(name) + '=' + value);
    }
    return variables;
}

// Reads what there is now, without waiting; keeps the first bytes and
// drops the rest, so the helper never waits on a full pipe. False once the
// helper closed its end.
bool drain(int fd, QByteArray& kept)
{
    char chunk[4096];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            return false;
        if (got < 0)
            return errno == EAGAIN;
        kept.append(chunk, std::min<qsizetype>(got, std::max<qsizetype>(keptBytes - kept.size(), 0)));
    }
}

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The helper's last words on its error output, as one line of plain text.
QString lastLineOf(const QByteArray& errors)
{
    const QList<QByteArray> lines = errors.trimmed().split('\n');
    QString line = withoutControlCharacters(QString::fromUtf8(lines.isEmpty() ? QByteArray() : lines.last()));
    line.replace(u'\n', u' ').replace(u'\r', u' ');
    return line.trimmed().left(300);
}

} // namespace

AudioEngine* AudioEngine::start(const QString& program, const QString& filePath, QObject* parent)
{
    const auto refused = [&program](int error) {
        if (error == EAGAIN)
            return PlatformError(AudioPlayer::atTaskLimitText(), error);
        return PlatformError(QStringLiteral("The sound player could not be started: %1: %2")
                                 .arg(QString::fromLocal8Bit(std::strerror(error)), program),
                             error);
    };
    int output[2], errors[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        throw refused(errno);
    if (::pipe2(errors, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(output[0]);
        ::close(output[1]);
        throw refused(error);
    }
    ::fcntl(output[0], F_SETFL, O_NONBLOCK);
    ::fcntl(errors[0], F_SETFL, O_NONBLOCK);

    QByteArray path = program.toLocal8Bit();
    QByteArray parentFlag("--parent");
    QByteArray parentPid = QByteArray::number(::getpid());
    QByteArray file = filePath.toLocal8Bit();
    char* argv[] = {path.data(), parentFlag.data(), parentPid.data(), file.data(), nullptr};
    const std::vector<QByteArray> variables = helperEnvironment();
    std::vector<char*> envp;
    for (const QByteArray& variable : variables)
        envp.push_back(const_cast<char*>(variable.constData()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
    // A session of its own: no terminal, and one kill ends what it started.
    // No signal blocked by the thread that starts it stays blocked there.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    // glibc's posix_spawn reports a program that cannot be run too.
    const int error = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(errors[1]);
    if (error != 0) {
        ::close(output[0]);
        ::close(errors[0]);
        throw refused(error);
    }
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    return new AudioEngine(pid, pidFd, output[0], errors[0], parent);
}

AudioEngine::AudioEngine(pid_t pid, int pidFd, int output, int errors, QObject* parent)
    : QObject(parent)
    , m_pid(pid)
    , m_pidFd(pidFd)
    , m_output(output)
    , m_errors(errors)
{
    m_outputNotifier = new QSocketNotifier(m_output, QSocketNotifier::Read, this);
    connect(m_outputNotifier, &QSocketNotifier::activated, this, &AudioEngine::readOutput);
    m_errorsNotifier = new QSocketNotifier(m_errors, QSocketNotifier::Read, this);
    connect(m_errorsNotifier, &QSocketNotifier::activated, this, &AudioEngine::readErrors);
    if (m_pidFd >= 0) {
        // Readable once the helper has ended.
        m_endNotifier = new QSocketNotifier(m_pidFd, QSocketNotifier::Read, this);
        connect(m_endNotifier, &QSocketNotifier::activated, this, &AudioEngine::reap);
    } else {
        // No pidfd (a kernel older than 5.3): looked at a few times a second.
        m_endPoll = new QTimer(this);
        connect(m_endPoll, &QTimer::timeout, this, [this] {
            siginfo_t ended{};
            if (::waitid(P_PID, id_t(m_pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 || ended.si_pid == m_pid)
                reap();
        });
        m_endPoll->start(100);
    }
}

AudioEngine::~AudioEngine()
{
    if (m_pid > 0 && !m_ended) {
        // Killed, it is gone at once; reaped so no zombie stays.
        killSession();
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    closeFd(m_output);
    closeFd(m_errors);
    closeFd(m_pidFd);
}

void AudioEngine::killSession()
{
    // Its group is its session's; the number stays its own until reaped.
    if (::kill(-m_pid, SIGKILL) != 0)
        ::kill(m_pid, SIGKILL);
}

void AudioEngine::discard()
{
    m_discarded = true;
    // Outlives the player that made it until the helper is reaped.
    setParent(QCoreApplication::instance());
    if (m_ended) {
        deleteLater();
        return;
    }
    killSession();
}

void AudioEngine::readOutput()
{
    if (m_output >= 0 && !drain(m_output, m_answer)) {
        m_outputNotifier->setEnabled(false);
        closeFd(m_output);
    }
}

void AudioEngine::readErrors()
{
    if (m_errors >= 0 && !drain(m_errors, m_errorText)) {
        m_errorsNotifier->setEnabled(false);
        closeFd(m_errors);
    }
}

void AudioEngine::reap()
{
    if (m_ended)
        return;
    readOutput();
    readErrors();
    // What it may have started goes with it (its session), then it is reaped:
    // it has ended, so this takes no time.
    killSession();
    int status = -1;
    while (::waitpid(m_pid, &status, 0) < 0) {
        if (errno != EINTR) {
            status = -1;
            break;
        }
    }
    m_ended = true;
    for (QSocketNotifier* notifier : {m_endNotifier, m_outputNotifier, m_errorsNotifier})
        if (notifier)
            notifier->setEnabled(false);
    if (m_endPoll)
        m_endPoll->stop();
    closeFd(m_output);
    closeFd(m_errors);
    closeFd(m_pidFd);
    if (m_discarded) {
        deleteLater();
        return;
    }
    if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == soundHelperExit::played
        && m_answer.startsWith("finished")) {
        emit finished();
        return;
    }
    emit failed(reasonOf(status));
}

QString AudioEngine::reasonOf(int status) const
{
    if (status != -1 && WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        if (code == soundHelperExit::failed && m_answer.startsWith("failed ")) {
            const QByteArray reason = m_answer.mid(7).split('\n').value(0);
            return withoutControlCharacters(QString::fromUtf8(reason)).left(300);
        }
        if (code == soundHelperExit::noRoomForThreads)
            return AudioPlayer::atTaskLimitText();
    }
    QString how;
    if (status == -1)
        how = QStringLiteral("no exit status");
    else if (WIFSIGNALED(status))
        how = QStringLiteral("signal %1").arg(WTERMSIG(status));
    else
        how = QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
    QString reason = QStringLiteral("The sound player ended unexpectedly (%1)").arg(how);
    const QString last = lastLineOf(m_errorText);
    if (!last.isEmpty())
        reason += QStringLiteral(": ") + last;
    return reason;
}

} // namespace cardora
