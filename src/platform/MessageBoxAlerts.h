#pragma once

#include "platform/Alerts.h"

namespace cardora {

// Non-modal QMessageBoxes that delete themselves when closed.
class MessageBoxAlerts final : public Alerts {
public:
    void show(const Alert& alert) override;
};

} // namespace cardora
