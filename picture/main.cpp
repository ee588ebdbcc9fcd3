// cardora-picture: reads one picture from standard input and writes the copy
// it was asked for to standard output, under limits set before it reads a
// byte. Started by the tray app for every picture from outside.
//
//   cardora-picture [--memory-mb N] [--cpu-seconds N] [--parent PID]
//                   [check|whole|fit W H|within PIXELS|encode FORMAT]
//
// Without a request in its arguments it is started ahead of its picture and
// waits: the request comes as the first line of its input, then the bytes.
// The answer is a PictureAnswerHead and the copy's rows (src/base/PictureWire).
// Past its memory it leaves with exitOutOfMemory; past its CPU time the
// kernel ends it; the tray app ends it past its wall-clock limit; it ends
// with the thread that started it (or the process --parent names).
//
// Before it reads a byte it is a wall: what a decode needs is loaded and
// the threads it decodes on are started, then a system-call filter and,
// where the kernel has Landlock, a read-only view of what decoding reads
// shut it in (SystemCallFilter, FileSystemView).
// `--try-escapes ...` tries the wall from inside (EscapeTrial).
#include "base/KeptThreads.h"
#include "base/PictureHeader.h"
#include "base/PictureReader.h"
#include "base/PictureWire.h"

#include "DecodingThreads.h"
#include "EscapeTrial.h"
#include "FileSystemView.h"
#include "SystemCallFilter.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <malloc.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CARDORA_PICTURE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CARDORA_PICTURE_SANITIZED 1
#endif

using namespace cardora;

namespace {

constexpr int exitOutOfMemory = pictureHelperOutOfMemory;
constexpr int exitBadRequest = 2;
constexpr qint64 largestInput = pictureHelperLargestInput;

void setLimit(int resource, rlim_t value)
{
    rlimit limit {value, value};
    ::setrlimit(resource, &limit);
}

constexpr int exitParentGone = 4;

// The namespaces it made of its own, for the wall's report.
PictureHelperWall made;

// The kernel's overflow id, "nobody" (and "nogroup"): who a helper started
// by root runs as.
constexpr uid_t unprivilegedId = 65534;

bool startedAsRoot()
{
    uid_t real = 0, effective = 0, saved = 0;
    return ::getresuid(&real, &effective, &saved) == 0 && (real == 0 || effective == 0 || saved == 0);
}

// The kernel exempts the tasks of the machine's root from every process
// limit: a helper started by root gives it up for good, groups first, so
// that its limit holds. What it still opens is everyone's to read (the
// system's libraries, plugins and fonts); its input and output are
// descriptors it holds already. The root of a container that maps no
// nobody cannot: that helper says so in its wall and reads nothing.
void giveUpRoot()
{
    if (::setgroups(0, nullptr) == 0 && ::setresgid(unprivilegedId, unprivilegedId, unprivilegedId) == 0)
        ::setresuid(unprivilegedId, unprivilegedId, unprivilegedId);
}

// Qt's pool, where a large picture is scaled and converted, started whole
// while the helper may still make tasks, and kept for good: after the wall
// it makes none, so a decode never waits for a thread its user's other
// programs left no room for. The pool's threads that came; 0 when none did.
int startDecodingThreads()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    // A stack is private writable memory, counted against the decode's
    // memory limit; a segment of a scale or conversion needs little.
    pool->setStackSize(1024 * 1024);
    return keepThreads(*pool, pictureHelperDecodingThreads).arrived;
}

// In a user namespace of its own, the kernel counts the namespace's tasks
// against the limit set inside it, the helper's alone: the bound holds
// whatever a decoder exploit tries. Without one, every task of its user
// counts, and a count of them goes stale in a second: having made the
// threads it decodes with, it may make none.
void limitTasks(bool ownUserNamespace)
{
    const rlim_t bound = ownUserNamespace ? rlim_t(pictureHelperTaskBound) : 0;
    rlimit now{};
    ::getrlimit(RLIMIT_NPROC, &now);
    setLimit(RLIMIT_NPROC, std::min(bound, now.rlim_max));
}

void limitItself(qint64 memoryMegabytes, int cpuSeconds, pid_t parent)
{
    // Ends with the thread of the tray app that waits for it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    // Only standard input, output and error are ours.
    ::close_range(3, ~0U, 0);
#ifndef CARDORA_PICTURE_SANITIZED
    // Every private writable mapping counts, the heap's and large blocks'
    // alike; the address space is bounded too, with room for the libraries.
    setLimit(RLIMIT_DATA, rlim_t(memoryMegabytes) * 1024 * 1024);
    setLimit(RLIMIT_AS, rlim_t(memoryMegabytes + 1024) * 1024 * 1024);
#else
    // The sanitizer's shadow memory is a mapping of terabytes.
    (void)memoryMegabytes;
#endif
    // The soft limit sends SIGXCPU, which ends the process; the hard one a
    // second later SIGKILL.
    rlimit cpu {rlim_t(cpuSeconds), rlim_t(cpuSeconds) + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    // Writes no file: a library that tries (a font cache) is refused, not
    // ended.
    ::signal(SIGXFSZ, SIG_IGN);
    setLimit(RLIMIT_FSIZE, 0);
    setLimit(RLIMIT_CORE, 0);
    // No network and no SysV shared memory or semaphores of the user's:
    // namespaces of its own where the kernel lets us make them (a user
    // namespace, unless we may make the others without one). Root makes
    // them before it gives itself up, then a user namespace as nobody.
    const bool root = startedAsRoot();
    if (root) {
        made.networkNamespace = ::unshare(CLONE_NEWNET) == 0;
        made.ipcNamespace = ::unshare(CLONE_NEWIPC) == 0;
        giveUpRoot();
        made.stillRoot = startedAsRoot();
    }
    const int alsoMade = (made.networkNamespace ? 0 : CLONE_NEWNET) | (made.ipcNamespace ? 0 : CLONE_NEWIPC);
    if (::unshare(CLONE_NEWUSER | alsoMade) == 0) {
        made.userNamespace = made.networkNamespace = made.ipcNamespace = true;
    } else if (!root) {
        made.networkNamespace = ::unshare(CLONE_NEWNET) == 0;
        made.ipcNamespace = ::unshare(CLONE_NEWIPC) == 0;
    }
    errno = 0;
    // New credentials (nobody's, the namespace's) cleared the parent-death
    // signal: it is set again after the last change of them. A parent that
    // died before that sends none, so the helper asks whether its parent is
    // still the one that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        std::_Exit(exitParentGone);
    std::set_new_handler([] {
        std::fflush(stdout);
        std::_Exit(exitOutOfMemory);
    });
}

// Everything a decode opens is opened before the wall closes: every image
// plugin, and the GUI's own objects with fonts, which a drawing's text
// needs. No window is ever shown.
void warmUp(std::optional<QGuiApplication>& gui)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the start says of the desktop it has none of (no runtime
    // folder), and a plugin asked about no bytes, nobody needs to read.
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static int guiArgc = 1;
    static char name[] = "cardora-picture";
    static char* guiArgv[] = {name, nullptr};
    gui.emplace(guiArgc, guiArgv);
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    for (const QByteArray& format : formats) {
        QBuffer nothing;
        nothing.open(QIODevice::ReadOnly);
        QImageReader reader(&nothing, format);
        reader.canRead();
    }
    qInstallMessageHandler(previous);
    QImage glyphs(32, 32, QImage::Format_ARGB32_Premultiplied);
    glyphs.fill(Qt::transparent);
    QPainter painter(&glyphs);
    painter.drawText(2, 24, QStringLiteral("Ag"));
}

// The wall: a read-only view of what decoding reads, and the filter. It
// says what it raised on its error output, which the app reads; without
// the filter nothing is decoded.
void shutIn(bool reportIt)
{
    PictureHelperWall wall = made;
    wall.landlock = FileSystemView::restrictTo(FileSystemView::decodingPaths());
    wall.filter = SystemCallFilter::install();
    const QByteArray line = wall.line() + '\n';
    (void)!::write(STDERR_FILENO, line.constData(), size_t(line.size()));
    if (reportIt)
        EscapeTrial::reportWall(wall);
    if (!wall.filter)
        std::_Exit(pictureHelperWithoutFilter);
    if (wall.stillRoot)
        std::_Exit(pictureHelperStillRoot);
}

// The request line of a helper started ahead: its words, up to the newline.
QStringList readRequestLine()
{
    QByteArray line;
    char byte = 0;
    while (line.size() < 256) {
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || byte == '\n')
            break;
        line.append(byte);
    }
    return QString::fromLatin1(line).split(u' ', Qt::SkipEmptyParts);
}

// The picture, up to the one input cap the app keeps too; a longer one is
// refused, not read in part.
std::optional<QByteArray> readInput()
{
    QByteArray data(qsizetype(4) << 20, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == data.size())
            data.resize(std::min<qsizetype>(data.size() * 2, largestInput + 1));
        const ssize_t got = ::read(STDIN_FILENO, data.data() + size, size_t(data.size() - size));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += got;
        if (size > largestInput)
            return std::nullopt;
    }
    data.truncate(size);
    return data;
}

bool writeAll(const void* bytes, qint64 length)
{
    const auto* at = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, at, size_t(std::min<qint64>(length, 1 << 20)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        length -= written;
    }
    return true;
}

bool answer(const PictureReader::Result& result)
{
    const PictureAnswerHead head = PictureAnswerHead::of(result);
    if (!writeAll(&head, sizeof head))
        return false;
    // A picture's rows lie one after another.
    return writeAll(result.image.constBits(), head.bodyBytes());
}

// The answer is written: nothing of the process is worth tearing down.
[[noreturn]] void leave(int code)
{
    std::fflush(stdout);
    std::_Exit(code);
}

PictureReader::Result readFor(const PictureRequest& request, const QByteArray& data)
{
    switch (request.road) {
    case PictureRequest::Road::check: return PictureReader::check(data);
    case PictureRequest::Road::fit: return PictureReader::read(data, request.bound);
    case PictureRequest::Road::within: return PictureReader::readWithin(data, request.pixels);
    case PictureRequest::Road::whole: return PictureReader::read(data);
    case PictureRequest::Road::encode:
        return request.pixels > 0 ? PictureReader::readWithin(data, request.pixels) : PictureReader::read(data);
    }
    return {};
}

} // namespace

int main(int argc, char* argv[])
{
    // One malloc arena for all its threads, set before there is a second:
    // glibc gives each thread one of its own up to eight a processor, 64 MB
    // of address space each, which the memory limit counts.
    ::mallopt(M_ARENA_MAX, 1);
    // Who started it, asked before anything else.
    pid_t parent = ::getppid();
    // No code is written and then run: a regular expression is matched
    // without its compiler, which would need memory both written and run.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    qint64 memoryMegabytes = 1024;
    int cpuSeconds = 20;
    const QString tryEscapes = QStringLiteral("--try-escapes");
    while (arguments.size() >= 2 && arguments.first().startsWith(u"--") && arguments.first() != tryEscapes) {
        bool ok = false;
        const qint64 value = arguments.at(1).toLongLong(&ok);
        if (!ok || value <= 0)
            return exitBadRequest;
        if (arguments.first() == u"--memory-mb")
            memoryMegabytes = value;
        else if (arguments.first() == u"--cpu-seconds")
            cpuSeconds = int(std::min<qint64>(value, 3600));
        else if (arguments.first() == u"--parent")
            parent = pid_t(value);
        else
            return exitBadRequest;
        arguments.remove(0, 2);
    }
    const bool trial = !arguments.isEmpty() && arguments.first() == tryEscapes;
    // The limits and the wall are set before a byte is read, the request
    // line's included.
    limitItself(memoryMegabytes, cpuSeconds, parent);
    std::optional<QGuiApplication> gui;
    warmUp(gui);
    const int decodingThreads = startDecodingThreads();
    if (decodingThreads == 0)
        leave(pictureHelperWithoutThreads);
    limitTasks(made.userNamespace);
    shutIn(trial);
    if (trial)
        EscapeTrial::run(arguments.mid(1), parent, 1 + decodingThreads);
    const std::optional<PictureRequest> request =
        PictureRequest::fromArguments(arguments.isEmpty() ? readRequestLine() : arguments);
    if (!request)
        leave(exitBadRequest);

    const std::optional<QByteArray> input = readInput();
    if (!input) {
        const PictureAnswerHead refused = PictureAnswerHead::of(PictureReader::Result{});
        leave(writeAll(&refused, sizeof refused) ? 0 : 1);
    }
    const QByteArray& data = *input;
    const QByteArray format = PictureHeader::read(data).format;

    PictureReader::Result result = readFor(*request, data);
    // Some decoders give up on an allocation the memory limit refused and
    // say only that they read nothing: what the decoder needs is asked for
    // once more here, and refused, it is the memory that ended the read.
    if (result.verdict == PictureReader::Verdict::notPicture && !format.startsWith("svg")) {
        const PictureHeader header = PictureHeader::readWithDecoder(data);
        if (header.size.isValid() && header.decoderBytes > 0) {
            void* room = std::malloc(size_t(header.decoderBytes));
            if (!room)
                leave(exitOutOfMemory);
            std::free(room);
        }
    }
    if (request->road == PictureRequest::Road::encode) {
        QByteArray encoded;
        if (result.verdict == PictureReader::Verdict::picture) {
            QBuffer buffer(&encoded);
            buffer.open(QIODevice::WriteOnly);
            QImageWriter writer(&buffer, request->encoding);
            if (!writer.write(result.image))
                encoded.clear();
        }
        PictureAnswerHead head = PictureAnswerHead::of(result);
        head.copyWidth = head.copyHeight = head.copyFormat = 0;
        head.rowBytes = encoded.size();
        head.copyHeight = encoded.isEmpty() ? 0 : 1;
        leave(writeAll(&head, sizeof head) && writeAll(encoded.constData(), encoded.size()) ? 0 : 1);
    }
    result.image = travellingCopy(std::move(result.image));
    leave(answer(result) ? 0 : 1);
}
