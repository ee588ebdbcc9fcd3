/*
 * Holds the delegate through a QPointer, which turns null when the delegate is destroyed, so a
 * late settings request is dropped instead of reaching a dead object.
 */
#include "app/AppSettingsPresenter.h"

#include "app/AppDelegate.h"

namespace cardora {

void AppSettingsPresenter::setDelegate(AppDelegate* delegate)
{
    m_delegate = delegate;
}

bool AppSettingsPresenter::canPresentSettings() const
{
    return !m_delegate.isNull();
}

void AppSettingsPresenter::presentSettings(const std::optional<QString>& category, bool onboardingMode)
{
    if (m_delegate)
        m_delegate->presentSettings(category, onboardingMode);
}

} // namespace cardora
