#include "platform/x11/X11GrabFocusFilter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

namespace cardora {

namespace {

// One of our own windows, whose focus Qt follows.
bool isOwnWindow(xcb_window_t id)
{
    const QWindowList windows = QGuiApplication::allWindows();
    for (const QWindow* window : windows) {
        // Asked only of windows that exist on the server: winId() would
        // create the others.
        if (window->handle() && xcb_window_t(window->winId()) == id)
            return true;
    }
    return false;
}

} // namespace

X11GrabFocusFilter::X11GrabFocusFilter()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installNativeEventFilter(this);
}

// The base class's destructor takes the filter out of the application.
X11GrabFocusFilter::~X11GrabFocusFilter() = default;

bool X11GrabFocusFilter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_FOCUS_OUT)
        return false;
    const auto* focus = reinterpret_cast<const xcb_focus_out_event_t*>(event);
    return focus->mode == XCB_NOTIFY_MODE_GRAB && isOwnWindow(focus->event);
}

} // namespace cardora
