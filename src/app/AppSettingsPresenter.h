#pragma once

#include "onboarding/SettingsPresenter.h"

namespace cardora {

// Opens the settings window through the application delegate, once the
// delegate has finished launching; before that it can do nothing.
class AppSettingsPresenter final : public SettingsPresenter {
public:
    bool canPresentSettings() const override;
    void presentSettings(const std::optional<QString>& category, bool onboardingMode) override;
};

} // namespace cardora
