#include "platform/SyntheticKeys.h"

#include "platform/X11SyntheticKeys.h"

namespace cardora {

SyntheticKeys::~SyntheticKeys() = default;

SyntheticKeys& SyntheticKeys::system()
{
    static X11SyntheticKeys keys;
    return keys;
}

} // namespace cardora
