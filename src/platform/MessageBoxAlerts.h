#pragma once

#include "platform/Alerts.h"

#include <Qt>

class QMessageBox;

namespace cardora {

// Non-modal QMessageBoxes that delete themselves when closed.
class MessageBoxAlerts final : public Alerts {
public:
    void show(const Alert& alert) override;

    // The box of an alert, shown, raised and deleted when closed; nothing
    // without a widget application.
    static QMessageBox* present(const Alert& alert, Qt::WindowModality modality);
};

} // namespace cardora
