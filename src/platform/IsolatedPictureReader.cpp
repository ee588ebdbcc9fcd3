#include "platform/IsolatedPictureReader.h"

#include "base/Log.h"
#include "base/PictureHeader.h"
#include "base/PictureWire.h"
#include "base/SpareDescriptor.h"
#include "platform/PictureHelperProcess.h"
#include "platform/PictureHelperQueue.h"
#include "platform/PlatformModule.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <cstring>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cardora {

struct PictureReadCancel::Shared {
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    int wake = -1; // the eventfd of the read at work, if one is
};

namespace {

// Where the helper is, when chosen. Never destroyed, as the slot.
struct ChosenPath {
    QMutex lock;
    QString path;
};
ChosenPath& chosen()
{
    static auto* chosen = new ChosenPath;
    return *chosen;
}

// The one slot: one helper works at a time, so the whole process tree
// stays bounded.
PictureHelperQueue& slot()
{
    // Never destroyed: a read may still wait in it while the process ends.
    static auto* one = new PictureHelperQueue;
    return *one;
}

struct Exchange {
    enum class End {
        notStarted,
        answered,  // it ended by itself within the time (what it said is in status)
        wallClock, // killed by us past its wall-clock limit
        cancelled, // killed by us for a cancel, or by the quit
        misfit,    // killed by us for an answer that does not fit the request
        broken,    // its output failed
    };
    End end = End::notStarted;
    int startError = 0; // when not started: posix_spawn's error
    int status = 0;
    double cpuSeconds = 0; // what the reaped helper spent
    QString misfit;
    PictureAnswerHead head;
    QByteArray encoded; // an encode's bytes, read once into what the caller keeps
    QImage copy;
    PictureHelperErrors errors;
};

// A copy of megabytes is written page by page as it arrives: in large
// pages, where the kernel has them, it costs a few faults instead of
// thousands. Not for a small copy: a large page's fault may first compact
// memory, which costs more than the few faults it saves.
void inLargePages(char* at, qint64 length)
{
    if (length < qint64(16) << 20)
        return;
    constexpr quintptr page = quintptr(2) << 20;
    const quintptr start = (quintptr(at) + page - 1) & ~(page - 1);
    const quintptr end = (quintptr(at) + quintptr(length)) & ~(page - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

// Helpers started ahead of the next pictures, so that a drop's preview does
// not wait for a process to start. Two wait: pictures read one after
// another (the diagrams of a deck, each recognised between two reads) get a
// helper started two reads before, as one started at the last read may not
// have loaded its libraries yet on a busy machine. They are started on a
// thread of their own that lives as long as the app: a helper ends with the
// thread that started it. Those not asked for within a minute are ended.
class SpareHelper {
public:
    static SpareHelper& instance()
    {
        // Never destroyed: its thread may still wait at the exit.
        static auto* spare = new SpareHelper;
        return *spare;
    }

    // The helper waiting longest, if it is of this kind; more are started.
    PictureHelperProcess take(const QByteArray& program, const IsolatedPictureReader::Limits& limits, bool largePages)
    {
        std::unique_lock lock(m_lock);
        PictureHelperProcess taken;
        if (!m_spares.empty() && m_spares.front().sameKind(program, limits, largePages)) {
            taken = m_spares.front();
            m_spares.pop_front();
        }
        m_wanted = {program, limits, largePages};
        // At its user's limit of tasks, no thread starts: this read goes on
        // without spares, and the next one tries again.
        if (!startThread())
            m_wanted.reset();
        m_changed.notify_all();
        return taken;
    }

    // Its thread, made once; false when the system would not make it.
    bool makeThread()
    {
        std::lock_guard lock(m_lock);
        return startThread();
    }

    // The quit: the spares are ended and reaped, and none is started again.
    void stop()
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_changed.notify_all();
    }

private:
    static constexpr std::size_t waiting = 2;

    bool startThread()
    {
        if (m_thread.joinable())
            return true;
        try {
            m_thread = std::thread([this] { serve(); });
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    struct Wanted {
        QByteArray program;
        IsolatedPictureReader::Limits limits;
        bool largePages;
    };

    // Ends the spares; the lock is left while they are reaped.
    void discardAll(std::unique_lock<std::mutex>& lock)
    {
        std::deque<PictureHelperProcess> old = std::exchange(m_spares, {});
        lock.unlock();
        for (PictureHelperProcess& helper : old)
            helper.discard();
        lock.lock();
    }

    void serve()
    {
        const auto asked = [this] { return m_wanted.has_value() || m_stopping; };
        std::unique_lock lock(m_lock);
        for (;;) {
            m_changed.wait(lock, asked);
            if (m_stopping) {
                discardAll(lock);
                return;
            }
            const Wanted wanted = *std::exchange(m_wanted, std::nullopt);
            const bool sameKind = !m_spares.empty()
                               && m_spares.front().sameKind(wanted.program, wanted.limits, wanted.largePages);
            if (!sameKind)
                discardAll(lock);
            // Topped up unless a newer wish or the quit comes meanwhile.
            while (m_spares.size() < waiting && !asked()) {
                lock.unlock();
                PictureHelperProcess fresh =
                    PictureHelperProcess::start(wanted.program, wanted.limits, wanted.largePages, {});
                lock.lock();
                if (fresh.pid <= 0)
                    break;
                m_spares.push_back(fresh);
            }
            // Unasked for, they go; a quit has killed them already.
            if (!m_changed.wait_for(lock, std::chrono::minutes(1), asked))
                discardAll(lock);
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::optional<Wanted> m_wanted;
    bool m_stopping = false;
    std::deque<PictureHelperProcess> m_spares;
    std::thread m_thread;
};

// While a read works, a cancel from another thread wakes its poll through
// this eventfd.
class CancelWake {
public:
    explicit CancelWake(const PictureReadCancel& cancel)
        : m_cancel(cancel), m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        std::lock_guard lock(m_cancel.shared().lock);
        m_cancel.shared().wake = m_fd.get();
    }
    ~CancelWake()
    {
        std::lock_guard lock(m_cancel.shared().lock);
        m_cancel.shared().wake = -1;
    }
    CancelWake(const CancelWake&) = delete;
    CancelWake& operator=(const CancelWake&) = delete;
    int fd() const { return m_fd.get(); }

private:
    const PictureReadCancel& m_cancel;
    Fd m_fd;
};

// Runs the helper on the bytes, one started ahead unless `fresh`; what it
// wrote, and how it ended.
Exchange exchange(const QByteArray& program, const PictureRequest& request, const QByteArray& data,
                  const PictureAnswerBound& bound, const IsolatedPictureReader::Limits& limits, bool largePages,
                  const PictureReadCancel& cancel, bool fresh)
{
    Exchange result;
    const CancelWake wake(cancel);
    if (cancel.isCancelled()) {
        result.end = Exchange::End::cancelled;
        return result;
    }
    PictureHelperProcess helper =
        fresh ? PictureHelperProcess() : SpareHelper::instance().take(program, limits, largePages);
    QByteArray requestLine;
    if (helper.pid > 0)
        requestLine = request.arguments().join(u' ').toLatin1() + '\n';
    else
        helper = PictureHelperProcess::start(program, limits, largePages, request.arguments());
    PictureHelperEnd end(helper.pid);
    Fd inputWrite(helper.input), outputRead(helper.output), errorsRead(helper.errors);
    PictureHelperErrors& errors = result.errors;
    if (helper.pid <= 0) {
        result.startError = helper.startError;
        return result;
    }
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
    PictureAnswerHead& head = result.head;
    qint64 headRead = 0, bodyRead = 0, bodyBytes = -1;
    char* body = nullptr;
    bool closed = false;
    result.end = Exchange::End::wallClock;
    while (!deadline.hasExpired()) {
        // The wake, its output, its error output while open, its input
        // while there is more to send.
        pollfd fds[4] = {{wake.fd(), POLLIN, 0}, {outputRead.get(), POLLIN, 0}, {errorsRead.get(), POLLIN, 0},
                         {inputWrite.get(), POLLOUT, 0}};
        const int ready = ::poll(fds, 4, int(std::clamp<qint64>(deadline.remainingTime(), 0, 1000)));
        if (ready < 0 && errno != EINTR) {
            result.end = Exchange::End::broken;
            break;
        }
        if (cancel.isCancelled() || PictureHelperProcess::stopped()) {
            result.end = Exchange::End::cancelled;
            break;
        }
        if ((fds[2].revents & (POLLIN | POLLERR | POLLHUP)) && errors.readFrom(errorsRead.get()))
            errorsRead.close();
        if (inputWrite.get() >= 0 && (fds[3].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t written = ::send(inputWrite.get(), data.constData() + sent,
                                           size_t(std::min<qsizetype>(data.size() - sent, 1 << 20)), MSG_NOSIGNAL);
            if (written > 0)
                sent += written;
            if ((written < 0 && errno != EAGAIN && errno != EINTR) || sent == data.size()) {
                ::shutdown(inputWrite.get(), SHUT_WR);
                inputWrite.close();
            }
        }
        if (!(fds[1].revents & (POLLIN | POLLERR | POLLHUP)))
            continue;
        ssize_t got = 0;
        if (headRead < qint64(sizeof head)) {
            got = ::read(outputRead.get(), reinterpret_cast<char*>(&head) + headRead, sizeof head - size_t(headRead));
            if (got > 0 && (headRead += got) == qint64(sizeof head)) {
                // Nothing it says is taken before it is checked against
                // the request: the body is then at most what was asked.
                result.misfit = head.misfitFor(request, bound);
                if (!result.misfit.isEmpty()) {
                    result.end = Exchange::End::misfit;
                    break;
                }
                bodyBytes = head.bodyBytes();
                if (head.copyFormat != 0) {
                    // Read straight into the copy the caller keeps.
                    result.copy = QImage(head.copyWidth, head.copyHeight, QImage::Format(head.copyFormat));
                    if (result.copy.isNull() || result.copy.bytesPerLine() != head.rowBytes
                        || result.copy.sizeInBytes() < bodyBytes) {
                        result.misfit = QStringLiteral("a copy of %1x%2 that could not be made")
                                            .arg(head.copyWidth)
                                            .arg(head.copyHeight);
                        result.end = Exchange::End::misfit;
                        break;
                    }
                    body = reinterpret_cast<char*>(result.copy.bits());
                    inLargePages(body, bodyBytes);
                } else if (bodyBytes > 0) {
                    result.encoded.resize(bodyBytes);
                    body = result.encoded.data();
                }
            }
        } else if (bodyRead < bodyBytes) {
            got = ::read(outputRead.get(), body + bodyRead, size_t(std::min<qint64>(bodyBytes - bodyRead, 1 << 20)));
            if (got > 0)
                bodyRead += got;
        } else {
            char extra;
            got = ::read(outputRead.get(), &extra, 1);
            if (got > 0) {
                result.misfit = QStringLiteral("more than its answer");
                result.end = Exchange::End::misfit;
                break;
            }
        }
        if (got == 0) {
            // The helper closed its output: it is ending.
            closed = true;
            break;
        }
        if (got < 0 && errno != EAGAIN && errno != EINTR) {
            result.end = Exchange::End::broken;
            break;
        }
    }
    if (closed) {
        if (PictureHelperProcess::endsBy(helper.pid, deadline, wake.fd())) {
            const PictureHelperProcess::Reaped reaped = end.reaped();
            result.end = Exchange::End::answered;
            result.status = reaped.status;
            result.cpuSeconds = reaped.cpuSeconds;
        } else {
            result.end = cancel.isCancelled() || PictureHelperProcess::stopped() ? Exchange::End::cancelled : Exchange::End::wallClock;
        }
    }
    if (result.end != Exchange::End::answered) {
        const PictureHelperProcess::Reaped reaped = end.kill();
        result.status = reaped.status;
        result.cpuSeconds = reaped.cpuSeconds;
    }
    // What it said before it ended; a child it left holds nothing open now.
    errors.readFrom(errorsRead.get());
    const bool whole = headRead == qint64(sizeof head) && bodyRead == std::max<qint64>(bodyBytes, 0);
    if (result.end != Exchange::End::answered || !whole) {
        result.copy = QImage();
        result.encoded = QByteArray();
        if (result.end == Exchange::End::answered && WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0)
            result.status = 1 << 8; // a cut answer is a failure, whatever the exit
    }
    return result;
}

// Whether the decode writes enough fresh memory for large pages to pay:
// a bitmap of 16 MB, or one of unknown size.
bool largePages(const PictureHeader& header)
{
    return !header.size.isValid() || qint64(header.size.width()) * header.size.height() >= 4'000'000;
}

// No answer is larger than the picture we know of, than what its caller
// keeps, nor than the helper's own memory could hold.
PictureAnswerBound boundFor(const PictureHeader& header, const IsolatedPictureReader::Limits& limits, qint64 kept)
{
    PictureAnswerBound bound;
    // Only our own walk's size is the one the helper reads too; a drawing's
    // is only what it declares.
    if (header.walked && header.size.isValid() && !header.format.startsWith("svg"))
        bound.size = header.size;
    bound.bodyBytes = std::min(qint64(limits.memoryMegabytes) << 20, pictureAnswerLargestBytes);
    if (kept > 0)
        bound.bodyBytes = std::min(bound.bodyBytes, kept);
    return bound;
}

// Why a helper reads nothing on this system, as the helper said it by its
// exit; the user's words for it. The task limit passes: it is told for the
// read it stopped, and kept for no other.
enum class NoneRead { withoutFilter, stillRoot, atTaskLimit, atFileLimit };

QString noneReadText(NoneRead why)
{
    switch (why) {
    case NoneRead::withoutFilter:
        return QStringLiteral("This system has no system-call filter (seccomp), which Cardora needs to open "
                              "pictures safely, so pictures from outside cannot be opened here.");
    case NoneRead::stillRoot:
        return QStringLiteral("Cardora runs as root and cannot switch to the unprivileged user nobody (user id 65534) "
                              "here, as in a container that maps only root. Cardora needs that to open pictures "
                              "safely, so pictures from outside cannot be opened here.");
    case NoneRead::atTaskLimit: return PictureReader::atTaskLimitText();
    case NoneRead::atFileLimit: return PictureReader::atFileLimitText();
    }
    return {};
}

// The wall each helper raised, as it said; what it lacks is told once, and
// again only when that changes.
void noteWall(const PictureHelperErrors& errors)
{
    // Never destroyed, as the slot: a read may end after the quit.
    struct Told {
        QMutex lock;
        QStringList missing;
    };
    static auto* told = new Told;
    const std::optional<PictureHelperWall> wall = PictureHelperWall::fromText(errors.text());
    if (!wall)
        return;
    const QStringList missing = wall->missing();
    {
        QMutexLocker locker(&told->lock);
        if (missing == std::exchange(told->missing, missing))
            return;
    }
    if (!missing.isEmpty())
        logLineFromAnyThread(QStringLiteral("⚠️ The picture helper's wall lacks %1 on this system")
                                 .arg(missing.join(QStringLiteral(", "))));
}

// Why the helper gave no answer, for the log.
QString howItEnded(const Exchange& answer)
{
    switch (answer.end) {
    case Exchange::End::notStarted:
        return QStringLiteral("could not start: ") + IsolatedPictureReader::helperPath();
    case Exchange::End::wallClock: return QStringLiteral("was stopped past its time");
    case Exchange::End::cancelled: return QStringLiteral("was cancelled");
    case Exchange::End::misfit: return QStringLiteral("answered what was not asked: ") + answer.misfit;
    case Exchange::End::broken: return QStringLiteral("could not be read");
    case Exchange::End::answered: break;
    }
    if (WIFSIGNALED(answer.status))
        return QStringLiteral("ended on signal %1").arg(WTERMSIG(answer.status));
    return QStringLiteral("ended with %1").arg(WEXITSTATUS(answer.status));
}

PictureReader::Result run(const PictureRequest& request, const QByteArray& data,
                          const IsolatedPictureReader::Limits& limits, const PictureReadCancel& cancel,
                          QByteArray* encoded = nullptr, qint64 kept = 0)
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
    // The helper reads no more than this: a larger input is refused here,
    // with the same verdict, before any helper starts.
    if (data.size() > pictureHelperLargestInput) {
        logLineFromAnyThread(QStringLiteral("⚠️ Picture of %1 bytes is more than the picture helper reads")
                                 .arg(data.size()));
        return refused;
    }
    if (PictureHelperProcess::stopped() || cancel.isCancelled())
        return refused;

    const QByteArray program = QFile::encodeName(IsolatedPictureReader::helperPath());
    const auto exitedWith = [](const Exchange& answer, int code) {
        return answer.end == Exchange::End::answered && WIFEXITED(answer.status) && WEXITSTATUS(answer.status) == code;
    };
    Exchange answer;
    {
        const PictureHelperTurn turn(slot(), [&cancel] { return cancel.isCancelled() || PictureHelperProcess::stopped(); });
        if (!turn.held())
            return refused;
        // One started ahead found no room for its threads then: one started
        // now may.
        for (const bool fresh : {false, true}) {
            answer = exchange(program, request, data, boundFor(header, limits, kept), limits, largePages(header),
                              cancel, fresh);
            if (!exitedWith(answer, pictureHelperWithoutThreads))
                break;
        }
    }
    noteWall(answer.errors);

    if (answer.end == Exchange::End::answered && WIFEXITED(answer.status) && WEXITSTATUS(answer.status) == 0) {
        PictureReader::Result result = answer.head.result();
        if (encoded)
            *encoded = std::move(answer.encoded);
        else
            result.image = answer.copy;
        if (result.verdict == PictureReader::Verdict::picture && !encoded && result.image.isNull())
            result.verdict = PictureReader::Verdict::notPicture;
        return result;
    }
    // Cancelled or ended by the quit: nobody is waiting for a verdict.
    if (answer.end == Exchange::End::cancelled || PictureHelperProcess::stopped())
        return refused;
    for (const auto& [code, why] : {std::pair(pictureHelperWithoutFilter, NoneRead::withoutFilter),
                                    std::pair(pictureHelperStillRoot, NoneRead::stillRoot)})
        if (exitedWith(answer, code)) {
            refused.whyNotRead = noneReadText(why);
            logLineFromAnyThread(QStringLiteral("❌ ") + refused.whyNotRead);
            return refused;
        }
    // At its user's limit of tasks, a helper could not be started, or
    // started none of its threads.
    if (exitedWith(answer, pictureHelperWithoutThreads)
        || (answer.end == Exchange::End::notStarted && answer.startError == EAGAIN)) {
        const bool started = answer.end != Exchange::End::notStarted;
        logLineFromAnyThread(QStringLiteral("⚠️ Picture helper could not start%1: the system is at its limit of tasks")
                                 .arg(started ? QStringLiteral(" a thread") : QString()));
        refused.whyNotRead = noneReadText(NoneRead::atTaskLimit);
        return refused;
    }
    // At its limit of open files, its pipes could not be made: the picture
    // is not what failed.
    if (answer.end == Exchange::End::notStarted && lacksDescriptors(answer.startError)) {
        logLineFromAnyThread(QStringLiteral("⚠️ Picture helper could not start: too many open files"));
        refused.whyNotRead = noneReadText(NoneRead::atFileLimit);
        return refused;
    }
    for (const QString& line : answer.errors.lines().mid(0, 5))
        logLineFromAnyThread(QStringLiteral("⚠️ Picture helper said: ") + line);
    // Out of memory says the picture is larger than a decode may be, when
    // its size is known; a crash says nothing of its size, and an SVG's
    // size is only what it declares. Time running out, by its CPU limit or
    // our wall clock, is what the read took, not what the picture is. The
    // CPU limit's soft end is SIGXCPU; a SIGKILL we did not send, after its
    // CPU time was spent, is its hard end.
    const bool ended = answer.end == Exchange::End::answered;
    const bool outOfMemory = ended && WIFEXITED(answer.status) && WEXITSTATUS(answer.status) == pictureHelperOutOfMemory;
    const int signal = ended && WIFSIGNALED(answer.status) ? WTERMSIG(answer.status) : 0;
    const bool pastCpuTime = signal == SIGXCPU || (signal == SIGKILL && answer.cpuSeconds >= limits.cpuSeconds);
    if (outOfMemory && header.size.isValid() && !header.format.startsWith("svg"))
        refused.verdict = PictureReader::Verdict::tooLarge;
    else if (pastCpuTime || answer.end == Exchange::End::wallClock)
        refused.verdict = PictureReader::Verdict::tookTooLong;
    logLineFromAnyThread(QStringLiteral("⚠️ Picture helper %1").arg(howItEnded(answer)));
    return refused;
}

// No exception leaves a read: on the clipboard's road it would end the app.
template<typename Read>
PictureReader::Result guarded(Read read)
{
    try {
        return read();
    } catch (const std::exception& error) {
        logLineFromAnyThread(QStringLiteral("⚠️ Picture read failed: ") + QString::fromLocal8Bit(error.what()));
    } catch (...) {
        logLineFromAnyThread(QStringLiteral("⚠️ Picture read failed"));
    }
    return {};
}

} // namespace

PictureReadCancel::PictureReadCancel()
    : m_shared(std::make_shared<Shared>())
{
}

void PictureReadCancel::cancel() const
{
    m_shared->cancelled.store(true);
    {
        std::lock_guard lock(m_shared->lock);
        if (m_shared->wake >= 0)
            ::eventfd_write(m_shared->wake, 1);
    }
    slot().wake();
}

bool PictureReadCancel::isCancelled() const
{
    return m_shared->cancelled.load();
}

PictureReader::Result IsolatedPictureReader::read(const QByteArray& data, QSize bound, const Limits& limits,
                                                  const PictureReadCancel& cancel)
{
    return guarded([&] {
        PictureRequest request;
        request.road = bound.isValid() ? PictureRequest::Road::fit : PictureRequest::Road::whole;
        request.bound = bound;
        return run(request, data, limits, cancel);
    });
}

PictureReader::Result IsolatedPictureReader::readWithin(const QByteArray& data, qint64 pixels, const Limits& limits,
                                                        const PictureReadCancel& cancel)
{
    return guarded([&] {
        PictureRequest request;
        request.road = PictureRequest::Road::within;
        request.pixels = pixels;
        return run(request, data, limits, cancel);
    });
}

PictureReader::Result IsolatedPictureReader::check(const QByteArray& data, const Limits& limits,
                                                   const PictureReadCancel& cancel)
{
    return guarded([&] { return run(PictureRequest{}, data, limits, cancel); });
}

QByteArray IsolatedPictureReader::encode(const QByteArray& data, const PictureEncoding& encoding, const Limits& limits,
                                         const PictureReadCancel& cancel, PictureReader::Result* read)
{
    QByteArray encoded;
    const PictureReader::Result result = guarded([&] {
        PictureRequest request;
        request.road = PictureRequest::Road::encode;
        request.encoding = encoding.format;
        request.pixels = encoding.pixels;
        return run(request, data, limits, cancel, &encoded, encoding.largestBytes);
    });
    if (read)
        *read = result;
    return result.verdict == PictureReader::Verdict::picture ? encoded : QByteArray();
}

void IsolatedPictureReader::stopAll()
{
    PictureHelperProcess::stopAll();
    slot().wake();
    SpareHelper::instance().stop();
}

bool IsolatedPictureReader::makeThreadAtStart()
{
    return SpareHelper::instance().makeThread();
}

void IsolatedPictureReader::setHelperPath(const QString& path)
{
    QMutexLocker locker(&chosen().lock);
    chosen().path = path;
}

QString IsolatedPictureReader::helperPath()
{
    {
        QMutexLocker locker(&chosen().lock);
        if (!chosen().path.isEmpty())
            return chosen().path;
    }
    const QString name = QStringLiteral("cardora-picture");
    const QString beside = PlatformModule::privateExecutable(name);
    if (QFileInfo(beside).isExecutable())
        return beside;
    // Tests, benchmarks and tools run from folders below the build folder.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../") + name;
}

} // namespace cardora
