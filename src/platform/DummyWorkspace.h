#pragma once

#include "platform/Workspace.h"

namespace cardora {

// No application is ever frontmost.
class DummyWorkspace final : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
};

} // namespace cardora
