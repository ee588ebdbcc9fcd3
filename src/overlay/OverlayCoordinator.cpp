/*
 * The interface's defaulted destructor, defined out of line for the abstract coordinator.
 */
#include "overlay/OverlayCoordinator.h"

namespace cardora {

OverlayCoordinator::~OverlayCoordinator() = default;

} // namespace cardora
