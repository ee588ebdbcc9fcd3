#include "base/AtomicFile.h"

#include "base/Log.h"
#include "base/SpareDescriptor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cardora {

namespace {
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder = ownerOnly | QFileDevice::ExeOwner;

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Whether this process could make one more descriptor now. Qt keeps no
// error number of a failed open: a try tells what its text cannot.
bool roomForDescriptor()
{
    const int probe = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (probe < 0)
        return errno != EMFILE;
    ::close(probe);
    return true;
}

QString describeNonFile(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder, not a file");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO, not a file");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket, not a file");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device, not a file");
    return QStringLiteral("not a file");
}

// What is at path when it is not a file (following links); empty when it
// is a file or nothing is there. A file where a folder of the path should
// be leaves no place for one.
QString nonFileAt(const QByteArray& path)
{
    struct stat entry {};
    if (::lstat(path.constData(), &entry) != 0)
        return errno == ENOTDIR ? QStringLiteral("a file is in place of one of its folders") : QString();
    if (S_ISLNK(entry.st_mode) && ::stat(path.constData(), &entry) != 0)
        return errno == ENOENT ? QStringLiteral("a link to nothing") : QString();
    return S_ISREG(entry.st_mode) ? QString() : describeNonFile(entry.st_mode);
}
} // namespace

QString whyNotReplaceable(const QString& path)
{
    return nonFileAt(QFile::encodeName(path));
}

bool makePrivatePath(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (QFileInfo(absolute).isDir())
        return true;
    const QString parent = QFileInfo(absolute).absolutePath();
    if (parent != absolute && !makePrivatePath(parent))
        return false;
    // Created 0700 from the start, never readable by others in between.
    return QDir().mkdir(absolute, ownerOnlyFolder) || QFileInfo(absolute).isDir();
}

bool writeFileAtomically(const QString& path, const QByteArray& data, QString* error)
{
    if (const QString notAFile = whyNotReplaceable(path); !notAFile.isEmpty()) {
        if (error)
            *error = notAFile;
        return false;
    }
    const QFileInfo info(path);
    if (!makePrivatePath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile file(path);
    // At the limit of open files, the spare descriptor makes room for it.
    const auto open = [&file] {
        if (file.open(QIODevice::WriteOnly))
            return true;
        const int openError = errno;
        errno = lacksDescriptors(openError) || !roomForDescriptor() ? EMFILE : openError;
        return false;
    };
    if (!openWithSpare(open)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The explicit flush: commit() misses a buffered write that fails only
    // when flushed (a full disk), and would put a truncated file in place.
    if (!file.setPermissions(ownerOnly) || file.write(data) != data.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    const bool committed = file.commit();
    if (!committed && error)
        *error = file.errorString();
    takeSpareBack();
    return committed;
}

WholeFile readWholeFile(const QString& path)
{
    return readWholeFile(path, nullptr);
}

WholeFile readWholeFile(const QString& path, bool* lackedDescriptors)
{
    WholeFile whole;
    if (lackedDescriptors)
        *lackedDescriptors = false;
    const QByteArray name = QFile::encodeName(path);
    // Without waiting: a FIFO would hold an open for reading until someone
    // writes into it. No terminal becomes ours by being opened. At the limit
    // of open files, the spare descriptor makes room for it.
    int descriptor = -1;
    bool lacked = false;
    openWithSpare(
        [&] {
            descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            return descriptor >= 0;
        },
        &lacked);
    if (descriptor < 0) {
        const int openError = errno;
        // Nothing there is missing, whatever kept it from being opened, and
        // so is a folder not made yet (a first start). A file where one of
        // its folders should be is the user's, as any other non-file is.
        struct stat entry {};
        if (::lstat(name.constData(), &entry) != 0 && errno == ENOENT)
            return whole;
        // A socket cannot be opened at all: say what it is.
        const QString notAFile = nonFileAt(name);
        if (lackedDescriptors)
            *lackedDescriptors = lacked && notAFile.isEmpty();
        whole.status = WholeFile::Status::couldNotRead;
        whole.error = notAFile.isEmpty() ? errnoText(openError) : notAFile;
        return whole;
    }
    whole.status = WholeFile::Status::couldNotRead;
    // The type of what was opened, not of what a name showed a moment before.
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0) {
        whole.error = errnoText(errno);
    } else if (!S_ISREG(opened.st_mode)) {
        whole.error = describeNonFile(opened.st_mode);
    } else {
        QByteArray bytes;
        char chunk[65536];
        for (;;) {
            const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
            if (count > 0) {
                bytes.append(chunk, count);
                continue;
            }
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                whole.error = errnoText(errno);
            else
                whole.status = WholeFile::Status::read;
            break;
        }
        if (whole.status == WholeFile::Status::read)
            whole.bytes = std::move(bytes);
    }
    ::close(descriptor);
    takeSpareBack();
    return whole;
}

QString setAsideCorruptFile(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {};
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = path + QStringLiteral(".corrupt-") + stamp + QStringLiteral("-") + QString::number(n);
    if (!QFile::rename(path, target)) {
        logLine(QStringLiteral("❌ Could not move unreadable file %1 aside").arg(path));
        return {};
    }
    logLine(QStringLiteral("⚠️ Unreadable file %1 kept as %2").arg(QFileInfo(path).fileName(), QFileInfo(target).fileName()));
    return target;
}

} // namespace cardora
