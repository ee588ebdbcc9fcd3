#include "base/AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace cardora {

namespace {
QString ensured(QStandardPaths::StandardLocation location, const QString& name)
{
    const QString path = QStandardPaths::writableLocation(location) + QLatin1Char('/') + name;
    QDir().mkpath(path);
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
