#include "app/AppSettingsPresenter.h"

#include "app/AppCoordinator.h"
#include "app/AppDelegate.h"

namespace cardora {

bool AppSettingsPresenter::canPresentSettings() const
{
    return !AppCoordinator::appDelegateReference.isNull();
}

void AppSettingsPresenter::presentSettings(const std::optional<QString>& category, bool onboardingMode)
{
    if (AppDelegate* delegate = AppCoordinator::appDelegateReference)
        delegate->presentSettings(category, onboardingMode);
}

} // namespace cardora
