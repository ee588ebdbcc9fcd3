/*
 * Defines the destructor, the interface's only non-pure virtual, out of line.
 */
#include "overlay/OverlayLanguageWorkflows.h"

namespace cardora {

OverlayLanguageWorkflows::~OverlayLanguageWorkflows() = default;

} // namespace cardora
