#pragma once

#include "app/BundleInfo.h"

#include <QIcon>
#include <QString>

#include <functional>
#include <memory>

namespace cardora {

struct Alert;
class Accessibility;
class Alerts;
class AppServices;
struct Platform;
class CoordinatorActions;
class SettingsWindowControl;
class SingleInstanceLock;
class StatusItem;
class Updater;
class UserDefaults;

// Everything the application delegate reaches outside itself. system()
// gives the real ones, all from the application's owner; tests give fakes.
struct AppEnvironment {
    Platform* platform = nullptr;  // the desktop facilities, chosen once
    Accessibility* accessibility = nullptr;
    UserDefaults* defaults = nullptr;
    Alerts* alerts = nullptr;
    BundleInfo bundle;
    // The process's one-instance lock, tried by the owner before it made
    // anything else.
    SingleInstanceLock* instanceLock = nullptr;
    // The app's own tray drawing; the symbol when the file is missing.
    QString menuBarIconPath;
    std::function<QIcon()> symbolImage;                 // a null icon when there is none
    // A modal alert; the callback runs once it is dismissed.
    std::function<void(const Alert&, std::function<void()>)> showModalAlert;
    std::function<void()> terminate;
    std::function<std::unique_ptr<Updater>()> makeUpdater;
    std::function<void()> setUpAnalytics;
    std::function<CoordinatorActions*()> coordinator;  // made on first call, the owner's
    std::function<std::unique_ptr<StatusItem>()> makeStatusItem;
    std::function<std::unique_ptr<SettingsWindowControl>()> makeSettingsWindow;
    std::function<void()> warmUp;
    int onboardingDelayMs = 500;

    static AppEnvironment system(AppServices& services, SingleInstanceLock& instanceLock);
    // A copy that another running one refuses has no services: it only
    // shows its notice and quits.
    static AppEnvironment withoutServices(SingleInstanceLock& instanceLock);
};

} // namespace cardora
