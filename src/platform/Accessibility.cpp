#include "platform/Accessibility.h"

#include "platform/x11/X11Accessibility.h"

namespace cardora {

Accessibility::~Accessibility() = default;

Accessibility& Accessibility::system()
{
    static X11Accessibility accessibility;
    return accessibility;
}

} // namespace cardora
