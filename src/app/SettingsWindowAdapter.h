/*
 * Owns the settings window controller behind the SettingsWindowControl interface, so callers need
 * not know the concrete window.
 */
#pragma once

#include "app/SettingsWindowControl.h"

#include <memory>

namespace cardora {

class SettingsWindowController;

// The settings window as the application delegate drives it.
class SettingsWindowAdapter final : public SettingsWindowControl {
public:
    explicit SettingsWindowAdapter(std::unique_ptr<SettingsWindowController> controller);
    ~SettingsWindowAdapter() override;

    void showWindow(bool onboardingMode) override;
    void enableOnboardingMode() override;
    void disableOnboardingModeIfNeeded() override;
    void selectCategory(const QString& category) override;

    // Dereferences without a check, as the forwarding methods do, so the constructor must be given
    // a controller. The reference is valid only while the adapter lives.
    SettingsWindowController& controller() const { return *m_controller; }

private:
    std::unique_ptr<SettingsWindowController> m_controller;
};

} // namespace cardora
