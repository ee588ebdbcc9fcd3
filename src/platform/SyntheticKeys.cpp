#include "platform/SyntheticKeys.h"

#include "platform/x11/X11SyntheticKeys.h"

namespace cardora {

SyntheticKeys::~SyntheticKeys() = default;

SyntheticKeys& SyntheticKeys::system()
{
    static X11SyntheticKeys keys;
    return keys;
}

} // namespace cardora
