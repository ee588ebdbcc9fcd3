#pragma once

#include "platform/Platform.h"

namespace cardora {

// Chooses the platform bundle once at start.
class X11Platform {
public:
    X11Platform() = delete;

    // The X11 set: key grab, XTest, AT-SPI and the window manager's idea of
    // the frontmost window. Needs the xcb platform.
    static Platform create();
    // The X11 set on an X server, the dummy set anywhere else.
    static Platform choose();
};

} // namespace cardora
