/*
 * Holds the delegate interface's one defined member, its defaulted virtual destructor.
 */
#include "platform/UpdaterDelegate.h"

namespace cardora {

UpdaterDelegate::~UpdaterDelegate() = default;

} // namespace cardora
