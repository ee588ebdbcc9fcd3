#pragma once

#include "platform/Workspace.h"

namespace cardora {

// Gives the keyboard focus back to the window that had it before the hot key.
class FocusReturn {
public:
    virtual ~FocusReturn();
    // Activates the application's window; a window that is gone is ignored.
    virtual void activate(const RunningApplication& application) = 0;
};

} // namespace cardora
