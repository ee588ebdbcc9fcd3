#pragma once

#include "platform/Alerts.h"

#include <Qt>

class QMessageBox;

namespace cardora {

// Non-modal QMessageBoxes that delete themselves when closed.
class MessageBoxAlerts final : public Alerts {
public:
    // Qt's accessibility bridge holds each key event until the accessibility
    // registry answers, at most 100 ms, and loses it unfreed when its widget
    // is gone by then or the program has ended: a closed box stays this long.
    static constexpr int heldKeyMs = 250;

    void show(const Alert& alert) override;

    // The box of an alert, shown, raised and deleted once closed; nothing
    // without a widget application.
    static QMessageBox* present(const Alert& alert, Qt::WindowModality modality);
    // Deletes the box heldKeyMs after it closed.
    static void deleteOnceClosed(QMessageBox* box);
};

} // namespace cardora
