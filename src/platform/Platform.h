#pragma once

#include "platform/Accessibility.h"
#include "platform/Alerts.h"
#include "platform/FocusReturn.h"
#include "platform/KeyboardTap.h"
#include "platform/Pasteboard.h"
#include "platform/SyntheticKeys.h"
#include "platform/TextRecognizer.h"
#include "platform/UrlOpener.h"
#include "platform/WindowActivation.h"
#include "platform/Workspace.h"

#include <memory>

namespace cardora {

// The desktop facilities the services use, chosen once at start and handed
// down by the application's owner. Services keep references into it, so it
// must outlive them.
struct Platform {
    std::unique_ptr<Accessibility> accessibility;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<Pasteboard> pasteboard;
    // Web pages and mail addresses, in the desktop's default handler.
    std::unique_ptr<UrlOpener> urlOpener;
    std::unique_ptr<SyntheticKeys> syntheticKeys;
    KeyboardTap::Factory keyboardTaps;
    std::unique_ptr<Alerts> alerts;
    std::unique_ptr<TextRecognizer> textRecognizer;
    // How a floating panel takes the focus, and how it goes back to the
    // window of the hot key.
    std::shared_ptr<WindowActivation> activation;
    std::shared_ptr<FocusReturn> focusReturn;

    // For runs without a desktop session (offscreen, the screenshot tool,
    // no X11): nothing is trusted, frontmost or tapped, no key is sent, the
    // focus stays where it is; the clipboard, address opening, alerts, text
    // recognition and activation are the portable ones.
    static Platform dummy();
};

} // namespace cardora
