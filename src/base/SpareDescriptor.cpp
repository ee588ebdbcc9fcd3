#include "base/SpareDescriptor.h"

namespace cardora {

void keepSpareDescriptor()
{
}

} // namespace cardora
