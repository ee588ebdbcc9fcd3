/*
 * Defines the virtual destructor out of line, anchoring the vtable here.
 */
#include "app/CoordinatorActions.h"

namespace cardora {

CoordinatorActions::~CoordinatorActions() = default;

} // namespace cardora
