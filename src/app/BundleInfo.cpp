#include "app/BundleInfo.h"

#include "base/BuildConfig.h"

#include <QCoreApplication>

namespace cardora {

BundleInfo BundleInfo::current()
{
    BundleInfo info;
    info.identifier = QStringLiteral("cardora");
    info.version = BuildConfig::version();
    info.build = BuildConfig::version();
    info.path = QCoreApplication::applicationFilePath();
    return info;
}

} // namespace cardora
