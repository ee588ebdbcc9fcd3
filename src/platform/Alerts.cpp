#include "platform/Alerts.h"

#include "platform/MessageBoxAlerts.h"

namespace cardora {

Alerts::~Alerts() = default;

Alerts& Alerts::system()
{
    static MessageBoxAlerts alerts;
    return alerts;
}

} // namespace cardora
