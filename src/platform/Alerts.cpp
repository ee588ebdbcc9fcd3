#include "platform/Alerts.h"

namespace cardora {

Alerts::~Alerts() = default;

} // namespace cardora
