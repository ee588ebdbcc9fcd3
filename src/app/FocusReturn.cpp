/*
 * Defines the interface's virtual destructor, so deleting through a FocusReturn pointer works.
 */
#include "app/FocusReturn.h"

namespace cardora {

FocusReturn::~FocusReturn() = default;

} // namespace cardora
