#pragma once

#include <QString>
#include <QUrl>

namespace cardora {

// The result dialogs of a user-started update check. None of them waits.
class UpdateDialogs {
public:
    virtual ~UpdateDialogs();
    virtual void showUpToDate(const QString& currentVersion) = 0;
    // Offers to open the download page in the browser.
    virtual void showUpdateAvailable(const QString& version, const QString& currentVersion, const QUrl& downloadPage) = 0;
    virtual void showCheckFailed(const QString& reason) = 0;
};

} // namespace cardora
