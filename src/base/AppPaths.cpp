/*
 * Joins a Qt standard location and a fixed folder name, makes the folder and returns its path even
 * when that failed. Nothing is remembered between calls, so each one looks at the disk again.
 */
#include "base/AppPaths.h"

#include "base/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace cardora {

namespace {
QString ensured(QStandardPaths::StandardLocation location, const QString& name)
{
    const QString path = QStandardPaths::writableLocation(location) + QLatin1Char('/') + name;
    // Our own folder: 0700, also when an older version made it 0755.
    if (!makePrivatePath(path))
        return path;
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QFile folder(path);
    // permissions() also reports the current user's own rights as the User flags. They are masked
    // out, or a 0700 folder would never compare equal; 0755 still differs by its group and other
    // bits.
    if ((folder.permissions() & ~QFileDevice::Permissions(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser)) != ownerOnly)
        folder.setPermissions(ownerOnly);
    return path;
}
} // namespace

QString AppPaths::dataDirectory()
{
    return ensured(QStandardPaths::GenericDataLocation, QStringLiteral("CardoraSystem"));
}

QString AppPaths::mediaDirectory()
{
    return ensured(QStandardPaths::GenericCacheLocation, QStringLiteral("CardoraLangMedia"));
}

QString AppPaths::cacheDirectory()
{
    return ensured(QStandardPaths::GenericCacheLocation, QStringLiteral("CardoraSystem"));
}

QString AppPaths::dataFile(const QString& name)
{
    return dataDirectory() + QLatin1Char('/') + name;
}

} // namespace cardora
