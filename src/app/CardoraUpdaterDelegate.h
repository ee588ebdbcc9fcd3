#pragma once

#include "platform/UpdaterDelegate.h"

namespace cardora {

// Keeps whether a check the user started is still running; the updater's
// reports only leave diagnostic lines.
class CardoraUpdaterDelegate final : public UpdaterDelegate {
public:
    bool isCheckingForUpdates = false;

    void didNotFindUpdate(const std::optional<QString>& error) override;
    void didFindValidUpdate(const QString& version) override;
    void didFinishUpdateCycle(CheckKind kind, const std::optional<QString>& error) override;
};

} // namespace cardora
