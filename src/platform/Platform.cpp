/*
 * Fills a Platform with Dummy classes for accessibility, workspace and synthetic keys, and with
 * working classes for the other services; each call builds a new set.
 */
#include "platform/Platform.h"

#include "platform/DummyAccessibility.h"
#include "platform/DummySyntheticKeys.h"
#include "platform/DummyWorkspace.h"
#include "platform/MessageBoxAlerts.h"
#include "platform/ModuleTextRecognizer.h"
#include "platform/QtPasteboard.h"
#include "platform/QtUrlOpener.h"

namespace cardora {

Platform Platform::dummy()
{
    Platform platform;
    platform.accessibility = std::make_unique<DummyAccessibility>();
    platform.workspace = std::make_unique<DummyWorkspace>();
    platform.pasteboard = std::make_unique<QtPasteboard>();
    platform.urlOpener = std::make_unique<QtUrlOpener>();
    platform.syntheticKeys = std::make_unique<DummySyntheticKeys>();
    // The factory can be called, but it drops the callback and returns null, so a caller must
    // check the tap before using it.
    platform.keyboardTaps = [](KeyboardTap::Callback) -> std::unique_ptr<KeyboardTap> { return nullptr; };
    platform.alerts = std::make_unique<MessageBoxAlerts>();
    platform.textRecognizer = std::make_unique<ModuleTextRecognizer>();
    // Shared, unlike the services above: whoever copies this pointer or the next keeps the object
    // alive after the Platform is gone.
    platform.activation = std::make_shared<WindowActivation>();
    platform.focusReturn = std::make_shared<FocusReturn>();
    return platform;
}

} // namespace cardora
