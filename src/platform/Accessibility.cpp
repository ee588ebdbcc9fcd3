/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "platform/Accessibility.h"

namespace cardora {

Accessibility::~Accessibility() = default;

} // namespace cardora
