#pragma once

#include "app/SettingsWindowControl.h"

namespace cardora {

class Alerts;

// Stands in for the settings window until it is part of the app: showing it
// tells the user so, the rest only logs.
class UnavailableSettingsWindow final : public SettingsWindowControl {
public:
    explicit UnavailableSettingsWindow(Alerts& alerts);

    void showWindow(bool onboardingMode) override;
    void enableOnboardingMode() override;
    void disableOnboardingModeIfNeeded() override;
    void selectCategory(const QString& category) override;

private:
    Alerts& m_alerts;
};

} // namespace cardora
