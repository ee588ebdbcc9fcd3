#pragma once

#include "platform/FocusReturn.h"

namespace cardora {

// Asks the window manager to activate the window with a _NET_ACTIVE_WINDOW
// request as a pager would (source 2), so that a manager which prevents
// focus stealing still hands the focus over.
class X11FocusReturn final : public FocusReturn {
public:
    void activate(const RunningApplication& application) override;
};

} // namespace cardora
