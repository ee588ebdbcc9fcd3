#include "platform/MessageBoxAlerts.h"

#include <QApplication>
#include <QMessageBox>

namespace cardora {

void MessageBoxAlerts::show(const Alert& alert)
{
    present(alert, Qt::NonModal);
}

QMessageBox* MessageBoxAlerts::present(const Alert& alert, Qt::WindowModality modality)
{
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
    if (alert.buttons.isEmpty())
        box->setStandardButtons(QMessageBox::Ok);
    for (const QString& button : alert.buttons)
        box->addButton(button, QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(modality);
    box->show();
    box->raise();
    box->activateWindow();
    return box;
}

} // namespace cardora
