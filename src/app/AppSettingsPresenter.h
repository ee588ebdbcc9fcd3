#pragma once

#include "onboarding/SettingsPresenter.h"

#include <QPointer>

namespace cardora {

class AppDelegate;

// Opens the settings window through the application delegate, once the
// delegate has finished launching; before that it can do nothing.
class AppSettingsPresenter final : public SettingsPresenter {
public:
    void setDelegate(AppDelegate* delegate);
    bool canPresentSettings() const override;
    void presentSettings(const std::optional<QString>& category, bool onboardingMode) override;

private:
    QPointer<AppDelegate> m_delegate;
};

} // namespace cardora
