/*
 * Stands in for the settings window where there is none: showing it raises an informational alert,
 * while mode and page requests are at most logged.
 */
#include "app/UnavailableSettingsWindow.h"

#include "base/LinuxTexts.h"
#include "base/Log.h"
#include "platform/Alerts.h"

namespace cardora {

UnavailableSettingsWindow::UnavailableSettingsWindow(Alerts& alerts)
    : m_alerts(alerts)
{
}

void UnavailableSettingsWindow::showWindow(bool onboardingMode)
{
    // The requested mode appears only in the log; the alert is the same for both.
    logLine(QStringLiteral("⚠️ Settings window not available in this build (onboarding mode: %1)")
                .arg(onboardingMode ? QStringLiteral("true") : QStringLiteral("false")));
    Alert alert;
    alert.messageText = texts::settingsUnavailableTitle;
    alert.informativeText = texts::settingsUnavailableInformative;
    alert.style = Alert::Style::Informational;
    m_alerts.show(alert);
}

void UnavailableSettingsWindow::enableOnboardingMode()
{
    logLine(QStringLiteral("📖 Onboarding mode requested"));
}

// Nothing to undo, as enableOnboardingMode changes no state.
void UnavailableSettingsWindow::disableOnboardingModeIfNeeded() {}

// The title is logged as given, without checking that such a page exists.
void UnavailableSettingsWindow::selectCategory(const QString& category)
{
    logLine(QStringLiteral("⚙️ Settings page requested: ") + category);
}

} // namespace cardora
