#include "app/AppEnvironment.h"

#include "ai/AIService.h"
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

AppEnvironment AppEnvironment::system()
{
    AppEnvironment environment;
    environment.accessibility = &Accessibility::system();
    environment.defaults = &UserDefaults::standard();
    environment.alerts = &Alerts::system();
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
        const AnalyticsClient& analytics = AnalyticsClient::shared();
        logLine(analytics.isEnabled() ? QStringLiteral("📊 Analytics initialized")
                                      : QStringLiteral("📊 Analytics off: no key or host configured"));
    };
    environment.coordinator = []() -> CoordinatorActions* { return &AppCoordinator::shared(); };
    environment.makeStatusItem = [] { return std::make_unique<TrayStatusItem>(); };
    environment.makeSettingsWindow = [] { return std::make_unique<UnavailableSettingsWindow>(Alerts::system()); };
    environment.warmUp = [] { startDetached(AIService::warmUpConnection(BuildConfig::backendUrl()), QStringLiteral("Warm-up")); };
    return environment;
}

} // namespace cardora
