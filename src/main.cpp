#include "base/BuildConfig.h"
#include "base/Log.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cardora"));
    QApplication::setOrganizationName(QStringLiteral("CardoraSystem"));
    QApplication::setApplicationVersion(cardora::BuildConfig::version());
    QApplication::setQuitOnLastWindowClosed(false);
    cardora::logLine(QStringLiteral("🚀 Cardora %1 started").arg(cardora::BuildConfig::version()));
    return app.exec();
}
