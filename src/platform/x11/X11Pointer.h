#pragma once

#include "platform/WindowActivation.h"

#include <optional>

namespace cardora::x11 {

// The pointer as the X server has it at this moment, asked on Qt's own
// connection: its place in Qt's coordinates and the buttons held. Nothing
// off the xcb platform or when the server does not answer.
std::optional<WindowActivation::Pointer> pointerNow();

// A place on the screen between Qt's coordinates and the server's device
// pixels, which differ where Qt scales a screen.
QPoint fromDevicePixels(QPoint native);
QPoint toDevicePixels(QPoint global);

} // namespace cardora::x11
