#include "base/AtomicFile.h"

#include "base/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace cardora {

namespace {
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerOnlyFolder = ownerOnly | QFileDevice::ExeOwner;
} // namespace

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
    const QFileInfo info(path);
    if (!makePrivatePath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("Cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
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
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

WholeFile readWholeFile(const QString& path)
{
    WholeFile whole;
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return whole;
    if (!info.isFile()) {
        whole.status = WholeFile::Status::notAFile;
        whole.error = QStringLiteral("not a file");
        return whole;
    }
    whole.status = WholeFile::Status::couldNotRead;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        whole.error = file.errorString();
        return whole;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        whole.error = file.errorString();
        return whole;
    }
    whole.status = WholeFile::Status::read;
    whole.bytes = std::move(bytes);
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
