#pragma once

#include "app/CoordinatorActions.h"

#include <QObject>
#include <QPointer>

namespace cardora {

class AppDelegate;

// Ties the services, the hot key and the card editor together. Made once,
// during launch, by the first use of shared().
class AppCoordinator final : public QObject, public CoordinatorActions {
    Q_OBJECT
public:
    static AppCoordinator& shared();
    // The way to the settings window for code that has no other.
    static QPointer<AppDelegate> appDelegateReference;

    AppCoordinator();

    void handleHotkeyPressed() override;
    void unregisterHotkeyAndHideOverlay() override;
};

} // namespace cardora
