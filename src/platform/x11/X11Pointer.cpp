/*
 * Asks the X server for the pointer's place and held buttons, and converts points between device
 * pixels and Qt's coordinates. pointerNow() waits for one reply and passes its root position
 * through fromDevicePixels(); a point on no screen is converted to itself.
 */
#include "platform/x11/X11Pointer.h"

#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>

#include <cstdlib>

namespace cardora::x11 {

// Qt scales each screen about its own top-left corner, which it keeps.
QPoint fromDevicePixels(QPoint native)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QPoint corner = screen->geometry().topLeft();
        const qreal ratio = screen->devicePixelRatio();
        // The corner is the same in both systems but the size is not. With the corner at 1920,0
        // and a ratio of 2, native 2120,100 lies 200,100 inside and becomes 2020,50.
        if (QRect(corner, screen->geometry().size() * ratio).contains(native))
            return corner + (native - corner) / ratio;
    }
    return native;
}

QPoint toDevicePixels(QPoint global)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QPoint corner = screen->geometry().topLeft();
        // Here the point is already in Qt's units, so the geometry is tested unscaled.
        if (screen->geometry().contains(global))
            return corner + (global - corner) * screen->devicePixelRatio();
    }
    return global;
}

std::optional<WindowActivation::Pointer> pointerNow()
{
    xcb_connection_t* c = connection();
    if (!c || xcb_connection_has_error(c))
        return std::nullopt;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, rootWindow()), nullptr);
    if (!reply)
        return std::nullopt;
    WindowActivation::Pointer pointer;
    pointer.position = fromDevicePixels(QPoint(reply->root_x, reply->root_y));
    if (reply->mask & XCB_BUTTON_MASK_1)
        pointer.buttons |= Qt::LeftButton;
    if (reply->mask & XCB_BUTTON_MASK_2)
        pointer.buttons |= Qt::MiddleButton;
    if (reply->mask & XCB_BUTTON_MASK_3)
        pointer.buttons |= Qt::RightButton;
    std::free(reply);
    return pointer;
}

} // namespace cardora::x11
