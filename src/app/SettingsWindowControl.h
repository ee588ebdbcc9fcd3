#pragma once

#include <QString>

namespace cardora {

// What the app does with the settings window: show it, switch its onboarding
// mode and pick a page. The mode switches and the page choice run later, on
// the event loop, in the order called.
class SettingsWindowControl {
public:
    virtual ~SettingsWindowControl();

    // Shows the window in front. In onboarding mode it stays above other
    // windows even while Cardora is not the active application.
    virtual void showWindow(bool onboardingMode) = 0;
    virtual void enableOnboardingMode() = 0;
    virtual void disableOnboardingModeIfNeeded() = 0;
    // A title of settingsPage.
    virtual void selectCategory(const QString& category) = 0;
};

} // namespace cardora
