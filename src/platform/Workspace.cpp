#include "platform/Workspace.h"

#include "platform/x11/X11Workspace.h"

namespace cardora {

Workspace::~Workspace() = default;

Workspace& Workspace::system()
{
    static X11Workspace workspace;
    return workspace;
}

} // namespace cardora
