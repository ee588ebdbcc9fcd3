/*
 * Fills a Platform with the X11 implementations and decides whether they apply: choose() tests the
 * Qt platform and the X server and otherwise gives the dummy bundle, while create() builds the set
 * without any test.
 */
#include "platform/x11/X11Platform.h"

#include "platform/MessageBoxAlerts.h"
#include "platform/ModuleTextRecognizer.h"
#include "platform/QtUrlOpener.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11FocusReturn.h"
#include "platform/x11/X11KeyboardTap.h"
#include "platform/x11/X11Pasteboard.h"
#include "platform/x11/X11SyntheticKeys.h"
#include "platform/x11/X11Workspace.h"
#include "platform/x11/X11WindowActivation.h"

#include <QGuiApplication>

namespace cardora {

Platform X11Platform::create()
{
    Platform platform;
    platform.accessibility = std::make_unique<X11Accessibility>();
    platform.workspace = std::make_unique<X11Workspace>();
    platform.pasteboard = std::make_unique<X11Pasteboard>();
    platform.urlOpener = std::make_unique<QtUrlOpener>();
    platform.syntheticKeys = std::make_unique<X11SyntheticKeys>();
    // A factory instead of a ready object: a tap is made only when a caller hands over the
    // callback it is to own.
    platform.keyboardTaps = [](KeyboardTap::Callback callback) -> std::unique_ptr<KeyboardTap> {
        return X11KeyboardTap::create(std::move(callback));
    };
    platform.alerts = std::make_unique<MessageBoxAlerts>();
    platform.textRecognizer = std::make_unique<ModuleTextRecognizer>();
    platform.activation = std::make_shared<X11WindowActivation>();
    platform.focusReturn = std::make_shared<X11FocusReturn>();
    return platform;
}

Platform X11Platform::choose()
{
    // The name is empty until QGuiApplication exists, which would select the dummy set.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && x11::available())
        return create();
    return Platform::dummy();
}

} // namespace cardora
