#include "app/AppEnvironment.h"

#include "account/SupabaseService.h"
#include "ai/AIService.h"
#include "ai/AnalyticsService.h"
#include "model/PreferencesManager.h"
#include "app/AppCoordinator.h"
#include "app/SingleInstanceLock.h"
#include "app/UnavailableSettingsWindow.h"
#include "base/BuildConfig.h"
#include "base/DetachedTask.h"
#include "base/Log.h"
#include "controls/Symbols.h"
#include "platform/Accessibility.h"
#include "platform/Alerts.h"
#include "platform/AnalyticsClient.h"
#include "platform/FeedUpdater.h"
#include "platform/MessageBoxUpdateDialogs.h"
#include "platform/TrayStatusItem.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11Platform.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>

namespace cardora {

namespace {
void showModalMessageBox(const Alert& alert, std::function<void()> onDismissed)
{
    QMessageBox::Icon icon = QMessageBox::Information;
    if (alert.style == Alert::Style::Warning)
        icon = QMessageBox::Warning;
    else if (alert.style == Alert::Style::Critical)
        icon = QMessageBox::Critical;
    auto* box = new QMessageBox(icon, alert.messageText, alert.messageText);
    box->setObjectName(QStringLiteral("alert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(alert.informativeText);
    if (alert.buttons.isEmpty())
        box->setStandardButtons(QMessageBox::Ok);
    for (const QString& button : alert.buttons)
        box->addButton(button, QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    QObject::connect(box, &QMessageBox::finished, box, [onDismissed = std::move(onDismissed)](int) { onDismissed(); });
    box->show();
    box->raise();
    box->activateWindow();
}
} // namespace

Platform& AppEnvironment::desktop()
{
    // Chosen once: X11 under xcb, the dummy set anywhere else.
    static Platform platform = X11Platform::choose();
    return platform;
}

AppEnvironment AppEnvironment::system()
{
    AppEnvironment environment;
    environment.platform = &desktop();
    environment.accessibility = environment.platform->accessibility.get();
    environment.defaults = &UserDefaults::standard();
    environment.alerts = environment.platform->alerts.get();
    environment.bundle = BundleInfo::current();
    environment.instanceLockPath = SingleInstanceLock::defaultPath();
    environment.menuBarIconPath = QStringLiteral(":/MenuBarIcon.svg");
    environment.symbolImage = [] {
        const QColor ink = QApplication::palette().color(QPalette::WindowText);
        return Symbols::icon(QStringLiteral("sparkle.text.clipboard"), ink);
    };
    environment.showModalAlert = showModalMessageBox;
    environment.terminate = [] { QCoreApplication::exit(0); };
    environment.makeUpdater = []() -> std::unique_ptr<Updater> {
        static MessageBoxUpdateDialogs dialogs;
        auto updater = std::make_unique<FeedUpdater>(BuildConfig::updateFeedUrl(), BuildConfig::version(), dialogs);
        if (!updater->isReady())
            return nullptr;
        return updater;
    };
    environment.setUpAnalytics = [] {
        const AnalyticsClient* analytics = SupabaseService::shared().analyticsClient();
        logLine(analytics && analytics->isEnabled() ? QStringLiteral("📊 Analytics initialized")
                                      : QStringLiteral("📊 Analytics off: no key or host configured"));
    };
    environment.coordinator = []() -> CoordinatorActions* { return &AppCoordinator::shared(); };
    environment.makeStatusItem = [] { return std::make_unique<TrayStatusItem>(); };
    environment.makeSettingsWindow = [] { return std::make_unique<UnavailableSettingsWindow>(*desktop().alerts); };
    environment.warmUp = [] {
        static AnalyticsService analytics(SupabaseService::shared(), *SupabaseService::shared().analyticsClient());
        static AIService warmUpClient(SupabaseService::shared(), PreferencesManager::shared(), analytics);
        startDetached(warmUpClient.warmUpConnection(BuildConfig::backendUrl()), QStringLiteral("Warm-up"));
    };
    return environment;
}

} // namespace cardora
