/*
 * Forwards each call unchanged to the settings window controller it owns.
 */
#include "app/SettingsWindowAdapter.h"

#include "settings/SettingsNSPanel.h"
#include "settings/SettingsWindowController.h"

namespace cardora {

SettingsWindowAdapter::SettingsWindowAdapter(std::unique_ptr<SettingsWindowController> controller)
    : m_controller(std::move(controller))
{
}

// Defined here, where SettingsWindowController is complete: the unique_ptr needs the full type to
// delete it, and the header only declares it.
SettingsWindowAdapter::~SettingsWindowAdapter() = default;

void SettingsWindowAdapter::showWindow(bool onboardingMode)
{
    m_controller->showWindow(onboardingMode);
}

void SettingsWindowAdapter::enableOnboardingMode()
{
    m_controller->enableOnboardingMode();
}

void SettingsWindowAdapter::disableOnboardingModeIfNeeded()
{
    m_controller->disableOnboardingModeIfNeeded();
}

void SettingsWindowAdapter::selectCategory(const QString& category)
{
    m_controller->selectCategory(category);
}

} // namespace cardora
