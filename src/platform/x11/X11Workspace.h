#pragma once

#include "platform/Workspace.h"

namespace cardora {

// _NET_ACTIVE_WINDOW of the root window, its WM_CLASS and its process (by
// the X-Resource extension, else _NET_WM_PID).
class X11Workspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override;
};

} // namespace cardora
