#include "platform/IsolatedPictureReader.h"

#include "base/Log.h"
#include "base/PictureHeader.h"
#include "base/PictureWire.h"
#include "platform/PlatformModule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <cstring>
#include <set>
#include <sys/mman.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace cardora {

namespace {

// The hand-off to the helpers: the one slot, and the helpers a quit kills.
QSemaphore& slot()
{
    static QSemaphore one(1);
    return one;
}
QMutex runningLock;
std::set<pid_t> running;
std::atomic<bool> stopped{false};
QMutex pathLock;
QString chosenPath;

class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd;
};

struct Exchange {
    bool started = false;
    bool finished = false; // the helper ended by itself within the time
    int status = 0;
    QByteArray answer;     // the head and, for an encode, its bytes
    QImage copy;
};

// A copy of megabytes is written page by page as it arrives: in large
// pages, where the kernel has them, it costs a few faults instead of
// thousands.
void inLargePages(char* at, qint64 length)
{
    constexpr quintptr page = quintptr(2) << 20;
    const quintptr start = (quintptr(at) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(at) + quintptr(length)) & ~(page - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Waits for a helper that ended or was killed; its status. It leaves the
// list of helpers a quit kills while it is still a zombie, so that its
// number is never another process's by then.
int reap(pid_t pid)
{
    siginfo_t ended{};
    while (::waitid(P_PID, id_t(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    {
        QMutexLocker locker(&runningLock);
        running.erase(pid);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

bool operator==(const IsolatedPictureReader::Limits& a, const IsolatedPictureReader::Limits& b)
{
    return a.memoryMegabytes == b.memoryMegabytes && a.cpuSeconds == b.cpuSeconds;
}

// A started helper: its number and our ends of its input and output.
struct Helper {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    QByteArray program;
    IsolatedPictureReader::Limits limits;

    // Killed and reaped, its ends closed.
    void discard()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            reap(pid);
        }
        for (int fd : {input, output})
            if (fd >= 0)
                ::close(fd);
        pid = input = output = -1;
    }
};

// Starts the helper with the request in its arguments, or with none, to
// wait for it on its input. It is registered with the quit before anything
// can stop us from killing it.
Helper spawn(const QByteArray& program, const IsolatedPictureReader::Limits& limits, const QStringList& request)
{
    Helper helper;
    // The bytes go through a socket: a helper that ends before reading them
    // all gives us an error to see, not SIGPIPE.
    int input[2], output[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0)
        return helper;
    Fd inputRead(input[0]), inputWrite(input[1]);
    if (::pipe2(output, O_CLOEXEC) != 0)
        return helper;
    Fd outputRead(output[0]), outputWrite(output[1]);

    QList<QByteArray> words{program, "--memory-mb", QByteArray::number(limits.memoryMegabytes), "--cpu-seconds",
                            QByteArray::number(limits.cpuSeconds)};
    for (const QString& argument : request)
        words.append(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // Its allocator takes large pages where the kernel gives them: a decode
    // writes megabytes into fresh memory, and on some machines each small
    // page's first touch costs more than the decode of its pixels.
    QList<QByteArray> variables;
    QByteArray tunables = "GLIBC_TUNABLES=glibc.malloc.hugetlb=1";
    for (char** variable = environ; *variable; ++variable) {
        if (std::strncmp(*variable, "GLIBC_TUNABLES=", 15) == 0)
            tunables = QByteArray(*variable) + ":glibc.malloc.hugetlb=1";
        else
            variables.append(QByteArray(*variable));
    }
    variables.append(tunables);
    std::vector<char*> envp;
    for (QByteArray& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputWrite.get(), STDOUT_FILENO);
    pid_t pid = -1;
    {
        QMutexLocker locker(&runningLock);
        if (!stopped.load()
            && ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        if (pid > 0)
            running.insert(pid);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (pid <= 0)
        return helper;
    helper.pid = pid;
    helper.input = inputWrite.release();
    helper.output = outputRead.release();
    helper.program = program;
    helper.limits = limits;
    return helper;
}

// A helper started ahead of the next picture, so that a drop's preview does
// not wait for a process to start. It is started on a thread of its own that
// lives as long as the app: the helper ends with the thread that started it.
// One not asked for within a minute is ended.
class SpareHelper {
public:
    static SpareHelper& instance()
    {
        // Never destroyed: its thread may still wait at the exit.
        static auto* spare = new SpareHelper;
        return *spare;
    }

    // The spare, if one waits for these limits; the next is started.
    Helper take(const QByteArray& program, const IsolatedPictureReader::Limits& limits)
    {
        std::unique_lock lock(m_lock);
        Helper taken;
        if (m_spare.pid > 0 && m_spare.program == program && m_spare.limits == limits)
            std::swap(taken, m_spare);
        m_wanted = {program, limits};
        if (!m_thread.joinable())
            m_thread = std::thread([this] { serve(); });
        m_changed.notify_all();
        return taken;
    }

    // The quit: the spare is ended and reaped, and none is started again.
    void stop()
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_changed.notify_all();
    }

private:
    struct Wanted {
        QByteArray program;
        IsolatedPictureReader::Limits limits;
    };

    void serve()
    {
        const auto asked = [this] { return m_wanted.has_value() || m_stopping; };
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock, asked);
            if (m_stopping) {
                Helper last = std::exchange(m_spare, Helper());
                lock.unlock();
                last.discard();
                return;
            }
            const Wanted wanted = *std::exchange(m_wanted, std::nullopt);
            Helper old = std::exchange(m_spare, Helper());
            lock.unlock();
            old.discard();
            Helper fresh = spawn(wanted.program, wanted.limits, {});
            lock.lock();
            m_spare = fresh;
            // Unasked for, it goes; a quit has killed it already.
            if (!m_changed.wait_for(lock, std::chrono::minutes(1), asked)) {
                Helper idle = std::exchange(m_spare, Helper());
                lock.unlock();
                idle.discard();
                lock.lock();
            }
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<Wanted> m_wanted;
    bool m_stopping = false;
    Helper m_spare;
    std::thread m_thread;
};

// Runs the helper on the bytes; what it wrote, and how it ended.
Exchange exchange(const PictureRequest& request, const QByteArray& data, const IsolatedPictureReader::Limits& limits)
{
    Exchange result;
    const QByteArray program = QFile::encodeName(IsolatedPictureReader::helperPath());
    Helper helper = SpareHelper::instance().take(program, limits);
    QByteArray requestLine;
    if (helper.pid > 0)
        requestLine = request.arguments().join(u' ').toLatin1() + '\n';
    else
        helper = spawn(program, limits, request.arguments());
    pid_t pid = helper.pid;
    Fd inputWrite(helper.input), outputRead(helper.output);
    if (pid <= 0)
        return result;
    result.started = true;
    // A few bytes into an empty socket: they never wait.
    if (!requestLine.isEmpty() && ::send(inputWrite.get(), requestLine.constData(), size_t(requestLine.size()), MSG_NOSIGNAL)
            != requestLine.size())
        inputWrite.close();

    ::fcntl(inputWrite.get(), F_SETFL, O_NONBLOCK);
    ::fcntl(outputRead.get(), F_SETFL, O_NONBLOCK);
    const QDeadlineTimer deadline(limits.wallMilliseconds);
    qsizetype sent = 0;
    if (data.isEmpty()) {
        ::shutdown(inputWrite.get(), SHUT_WR);
        inputWrite.close();
    }
    PictureAnswerHead head;
    qint64 headRead = 0, bodyRead = 0, bodyBytes = -1;
    char* body = nullptr;
    bool bad = false;
    while (!deadline.hasExpired() && !bad) {
        pollfd fds[2] = {{outputRead.get(), POLLIN, 0}, {inputWrite.get(), POLLOUT, 0}};
        const int count = inputWrite.get() >= 0 ? 2 : 1;
        const int ready = ::poll(fds, nfds_t(count), int(std::clamp<qint64>(deadline.remainingTime(), 0, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t written = ::send(inputWrite.get(), data.constData() + sent,
                                           size_t(std::min<qsizetype>(data.size() - sent, 1 << 20)), MSG_NOSIGNAL);
            if (written > 0)
                sent += written;
            if ((written < 0 && errno != EAGAIN && errno != EINTR) || sent == data.size()) {
                ::shutdown(inputWrite.get(), SHUT_WR);
                inputWrite.close();
            }
        }
        if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP)))
            continue;
        ssize_t got = 0;
        if (headRead < qint64(sizeof head)) {
            got = ::read(outputRead.get(), reinterpret_cast<char*>(&head) + headRead, sizeof head - size_t(headRead));
            if (got > 0 && (headRead += got) == qint64(sizeof head)) {
                bodyBytes = head.bodyBytes();
                bad = head.mark != PictureAnswerHead::magic || bodyBytes > qint64(1) << 31;
                if (!bad && head.copyFormat != 0) {
                    // Read straight into the copy the caller keeps.
                    result.copy = QImage(head.copyWidth, head.copyHeight, QImage::Format(head.copyFormat));
                    bad = result.copy.isNull() || result.copy.bytesPerLine() != head.rowBytes
                       || result.copy.sizeInBytes() < bodyBytes;
                    body = bad ? nullptr : reinterpret_cast<char*>(result.copy.bits());
                    if (body)
                        inLargePages(body, bodyBytes);
                } else if (!bad && bodyBytes > 0) {
                    result.answer.resize(bodyBytes);
                    body = result.answer.data();
                }
            }
        } else if (bodyRead < bodyBytes) {
            got = ::read(outputRead.get(), body + bodyRead, size_t(std::min<qint64>(bodyBytes - bodyRead, 1 << 20)));
            if (got > 0)
                bodyRead += got;
        } else {
            char extra;
            got = ::read(outputRead.get(), &extra, 1);
            bad = got > 0;
        }
        if (got == 0) {
            // The helper closed its output: it is ending.
            result.status = reap(pid);
            result.finished = true;
            pid = -1;
            break;
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR)
            break;
    }
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        reap(pid);
    }
    const bool whole = headRead == qint64(sizeof head) && !bad && bodyRead == std::max<qint64>(bodyBytes, 0);
    if (!whole) {
        result.copy = QImage();
        result.answer.clear();
        if (result.finished && WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
            result.status = 1 << 8; // a cut answer is a failure, whatever the exit
        return result;
    }
    result.answer.prepend(reinterpret_cast<const char*>(&head), sizeof head);
    return result;
}

PictureReader::Result run(const PictureRequest& request, const QByteArray& data,
                          const IsolatedPictureReader::Limits& limits, QByteArray* encoded = nullptr)
{
    // The walk is ours and costs nothing: the common hostile header gets
    // its verdict here, as the helper would give it.
    const PictureHeader header = PictureHeader::read(data);
    PictureReader::Result refused;
    refused.format = header.format;
    refused.size = header.size;
    refused.verdict = header.format.isEmpty() ? PictureReader::Verdict::notPicture : PictureReader::verdictOf(header);
    if (header.format.isEmpty() || (header.walked && refused.verdict != PictureReader::Verdict::picture))
        return refused;
    refused.verdict = PictureReader::Verdict::notPicture;
    if (stopped.load())
        return refused;

    slot().acquire();
    const Exchange answer = exchange(request, data, limits);
    slot().release();

    if (answer.finished && WIFEXITED(answer.status) && WEXITSTATUS(answer.status) == 0) {
        PictureAnswerHead head;
        std::memcpy(&head, answer.answer.constData(), sizeof head);
        PictureReader::Result result = head.result();
        if (encoded)
            *encoded = answer.answer.mid(sizeof head);
        else
            result.image = answer.copy;
        if (result.verdict == PictureReader::Verdict::picture && !encoded && result.image.isNull())
            result.verdict = PictureReader::Verdict::notPicture;
        return result;
    }
    // Out of memory says the picture is larger than a decode may be, when
    // its size is known; a crash, a kill or time running out says nothing of
    // its size, and an SVG's size is only what it declares.
    const bool outOfMemory = answer.finished && WIFEXITED(answer.status) && WEXITSTATUS(answer.status) == pictureHelperOutOfMemory;
    if (outOfMemory && header.size.isValid() && !header.format.startsWith("svg"))
        refused.verdict = PictureReader::Verdict::tooLarge;
    if (!stopped.load()) {
        const QString how = !answer.started           ? QStringLiteral("could not start: ") + IsolatedPictureReader::helperPath()
                          : !answer.finished          ? QStringLiteral("was stopped past its time")
                          : WIFSIGNALED(answer.status) ? QStringLiteral("ended on signal %1").arg(WTERMSIG(answer.status))
                                                       : QStringLiteral("ended with %1").arg(WEXITSTATUS(answer.status));
        logLineFromAnyThread(QStringLiteral("⚠️ Picture helper %1").arg(how));
    }
    return refused;
}

} // namespace

PictureReader::Result IsolatedPictureReader::read(const QByteArray& data, QSize bound, const Limits& limits,
                                                  const PictureReadCancel& cancel)
{
    if (cancel.isCancelled())
        return {};
    PictureRequest request;
    request.road = bound.isValid() ? PictureRequest::Road::fit : PictureRequest::Road::whole;
    request.bound = bound;
    return run(request, data, limits);
}

PictureReader::Result IsolatedPictureReader::readWithin(const QByteArray& data, qint64 pixels, const Limits& limits)
{
    PictureRequest request;
    request.road = PictureRequest::Road::within;
    request.pixels = pixels;
    return run(request, data, limits);
}

PictureReader::Result IsolatedPictureReader::check(const QByteArray& data, const Limits& limits)
{
    return run(PictureRequest{}, data, limits);
}

QByteArray IsolatedPictureReader::encode(const QByteArray& data, const QByteArray& format, const Limits& limits)
{
    PictureRequest request;
    request.road = PictureRequest::Road::encode;
    request.encoding = format;
    QByteArray encoded;
    const PictureReader::Result result = run(request, data, limits, &encoded);
    return result.verdict == PictureReader::Verdict::picture ? encoded : QByteArray();
}

void IsolatedPictureReader::stopAll()
{
    {
        QMutexLocker locker(&runningLock);
        stopped.store(true);
        for (const pid_t pid : running)
            ::kill(pid, SIGKILL);
    }
    SpareHelper::instance().stop();
}

void IsolatedPictureReader::setHelperPath(const QString& path)
{
    QMutexLocker locker(&pathLock);
    chosenPath = path;
}

QString IsolatedPictureReader::helperPath()
{
    {
        QMutexLocker locker(&pathLock);
        if (!chosenPath.isEmpty())
            return chosenPath;
    }
    const QString name = QStringLiteral("cardora-picture");
    const QString beside = PlatformModule::privateExecutable(name);
    if (QFileInfo(beside).isExecutable())
        return beside;
    // Tests, benchmarks and tools run from folders below the build folder.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../") + name;
}

} // namespace cardora
