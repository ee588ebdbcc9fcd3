/*
 * Defines the interface's virtual destructor, so implementations can be deleted through it.
 */
#include "app/SettingsWindowControl.h"

namespace cardora {

SettingsWindowControl::~SettingsWindowControl() = default;

} // namespace cardora
