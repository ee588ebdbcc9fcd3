#pragma once

#include "platform/Workspace.h"

namespace cardora {

// Gives the keyboard focus back to the window that had it before the hot key.
// This portable version leaves the focus where it is.
class FocusReturn {
public:
    virtual ~FocusReturn();
    // Activates the application's window; a window that is gone is ignored.
    virtual void activate(const RunningApplication& application);
};

} // namespace cardora
