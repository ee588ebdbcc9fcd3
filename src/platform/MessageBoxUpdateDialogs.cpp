/*
 * Shows the outcome of an update check as a non-modal message box: up to date, a newer version, or
 * a failure. Each method builds a hidden box with makeBox(), adds its buttons, then calls
 * present().
 */
#include "platform/MessageBoxUpdateDialogs.h"

#include "platform/MessageBoxAlerts.h"

#include "base/LinuxTexts.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace cardora {

namespace {
// Returns the box still hidden, so the caller can add buttons first. It has no parent and is
// deleted only after it closes, so the caller must go on to present it.
QMessageBox* makeBox(QMessageBox::Icon icon, const QString& title, const QString& text, const QString& objectName)
{
    auto* box = new QMessageBox(icon, title, title);
    box->setObjectName(objectName);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(text);
    MessageBoxAlerts::deleteOnceClosed(box);
    box->setWindowModality(Qt::NonModal);
    return box;
}

void present(QMessageBox* box)
{
    box->show();
    box->raise();
    box->activateWindow();
}
} // namespace

void MessageBoxUpdateDialogs::showUpToDate(const QString& currentVersion)
{
    // Without a widget application no box can be made, so the result is dropped silently.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox* box = makeBox(QMessageBox::Information, texts::updateUpToDateTitle,
                               texts::updateUpToDateInformative.arg(currentVersion), QStringLiteral("updateUpToDate"));
    box->setStandardButtons(QMessageBox::Ok);
    present(box);
}

void MessageBoxUpdateDialogs::showUpdateAvailable(const QString& version, const QString& currentVersion,
                                                  const QUrl& downloadPage)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Both versions are filled in by one arg() call, so a percent marker inside the first is not
    // replaced by the second.
    QMessageBox* box = makeBox(QMessageBox::Information, texts::updateAvailableTitle.arg(version),
                               texts::updateAvailableInformative.arg(version, currentVersion),
                               QStringLiteral("updateAvailable"));
    QPushButton* download = box->addButton(texts::updateAvailableDownloadButton, QMessageBox::AcceptRole);
    download->setObjectName(QStringLiteral("openDownloadPage"));
    box->addButton(texts::updateAvailableLaterButton, QMessageBox::RejectRole);
    // Enter opens the download page.
    box->setDefaultButton(download);
    // The page address is captured by value, because the click comes long after this method has
    // returned.
    QObject::connect(download, &QPushButton::clicked, box, [downloadPage] { QDesktopServices::openUrl(downloadPage); });
    present(box);
}

void MessageBoxUpdateDialogs::showCheckFailed(const QString& reason)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QMessageBox* box = makeBox(QMessageBox::Warning, texts::updateFeedFailedTitle,
                               texts::updateFeedFailedInformative.arg(reason), QStringLiteral("updateCheckFailed"));
    box->setStandardButtons(QMessageBox::Ok);
    present(box);
}

} // namespace cardora
