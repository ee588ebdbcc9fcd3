/*
 * Anchors the tap interface's virtual destructor, and its vtable, here.
 */
#include "platform/KeyboardTap.h"

namespace cardora {

KeyboardTap::~KeyboardTap() = default;

} // namespace cardora
