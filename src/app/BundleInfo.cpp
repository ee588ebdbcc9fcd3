#include "app/BundleInfo.h"

#include "base/BuildConfig.h"

#include <QCoreApplication>

namespace cardora {

BundleInfo BundleInfo::current()
{
    BundleInfo info;
    info.identifier = QStringLiteral("cardora");
    info.version = BuildConfig::version();
    info.build = BuildConfig::buildNumber();
    // An AppImage runs from a temporary mount: its own file is the installation.
    const QString appImage = qEnvironmentVariable("APPIMAGE");
    info.path = appImage.isEmpty() ? QCoreApplication::applicationFilePath() : appImage;
    return info;
}

} // namespace cardora
