/*
 * Supplies a default activate that does nothing, for subclasses to override.
 */
#include "platform/FocusReturn.h"

namespace cardora {

FocusReturn::~FocusReturn() = default;

void FocusReturn::activate(const RunningApplication&)
{
}

} // namespace cardora
