/*
 * Defines the virtual destructor out of line, beside the abstract dialogs interface.
 */
#include "platform/UpdateDialogs.h"

namespace cardora {

UpdateDialogs::~UpdateDialogs() = default;

} // namespace cardora
