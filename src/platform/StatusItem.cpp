/*
 * Defines the virtual destructor, so implementations can be deleted through the interface.
 */
#include "platform/StatusItem.h"

namespace cardora {

StatusItem::~StatusItem() = default;

} // namespace cardora
