/*
 * Shows alerts as message boxes that stay up without blocking the caller. Each box is made without
 * a parent and deletes itself a short while after it is closed.
 */
#include "platform/MessageBoxAlerts.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace cardora {

void MessageBoxAlerts::show(const Alert& alert)
{
    present(alert, Qt::NonModal);
}

void MessageBoxAlerts::deleteOnceClosed(QMessageBox* box)
{
    // The box is also the timer's context, so nothing fires if it is deleted earlier.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box] { QTimer::singleShot(heldKeyMs, box, &QObject::deleteLater); });
}

QMessageBox* MessageBoxAlerts::present(const Alert& alert, Qt::WindowModality modality)
{
    // Widgets need a QApplication; under a plain QCoreApplication the caller gets null.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    QMessageBox::Icon icon = QMessageBox::Information;
    if (alert.style == Alert::Style::Warning)
        icon = QMessageBox::Warning;
    else if (alert.style == Alert::Style::Critical)
        icon = QMessageBox::Critical;

    auto* box = new QMessageBox(icon, alert.messageText, alert.messageText);
    box->setObjectName(QStringLiteral("alert"));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(alert.informativeText);
    // An alert without buttons of its own still gets one to close it with.
    if (alert.buttons.isEmpty())
        box->setStandardButtons(QMessageBox::Ok);
    for (const QString& button : alert.buttons)
        box->addButton(button, QMessageBox::AcceptRole);
    deleteOnceClosed(box);
    box->setWindowModality(modality);
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}

} // namespace cardora
