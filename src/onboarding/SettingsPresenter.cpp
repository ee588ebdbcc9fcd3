/*
 * Defines the interface's virtual destructor out of line, giving its vtable one home.
 */
#include "onboarding/SettingsPresenter.h"

namespace cardora {

SettingsPresenter::~SettingsPresenter() = default;

} // namespace cardora
