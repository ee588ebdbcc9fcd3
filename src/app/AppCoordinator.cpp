#include "app/AppCoordinator.h"

#include "app/AppDelegate.h"
#include "base/Log.h"

namespace cardora {

QPointer<AppDelegate> AppCoordinator::appDelegateReference;

AppCoordinator& AppCoordinator::shared()
{
    static AppCoordinator* instance = new AppCoordinator;
    return *instance;
}

AppCoordinator::AppCoordinator()
{
    logLine(QStringLiteral("🎯 Initializing App Coordinator..."));
}

void AppCoordinator::handleHotkeyPressed()
{
    logLine(QStringLiteral("⚠️ Card editor not available in this build"));
}

void AppCoordinator::unregisterHotkeyAndHideOverlay()
{
    logLine(QStringLiteral("🛑 Hotkey and editor released"));
}

} // namespace cardora
