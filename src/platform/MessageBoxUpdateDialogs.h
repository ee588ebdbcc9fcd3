#pragma once

#include "platform/UpdateDialogs.h"

namespace cardora {

// Non-modal message boxes that delete themselves when closed.
class MessageBoxUpdateDialogs final : public UpdateDialogs {
public:
    void showUpToDate(const QString& currentVersion) override;
    void showUpdateAvailable(const QString& version, const QString& currentVersion, const QUrl& downloadPage) override;
    void showCheckFailed(const QString& reason) override;
};

} // namespace cardora
