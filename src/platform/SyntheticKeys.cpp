/*
 * Gives the interface its virtual destructor, for deletion through a base pointer.
 */
#include "platform/SyntheticKeys.h"

namespace cardora {

SyntheticKeys::~SyntheticKeys() = default;

} // namespace cardora
