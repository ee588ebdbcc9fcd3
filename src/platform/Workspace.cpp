#include "platform/Workspace.h"

namespace cardora {

Workspace::~Workspace() = default;

} // namespace cardora
