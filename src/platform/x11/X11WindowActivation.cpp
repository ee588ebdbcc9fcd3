/*
 * Shows, raises, focuses and drags a window by writing EWMH properties and by sending client
 * messages to the root window, where a window manager listens. prepare writes the desktop property
 * itself, for a window the manager has yet to map; activate and the move calls send requests
 * instead. They share the connection from x11::connection(), and methods that expect no reply
 * flush it at the end, because xcb otherwise keeps requests in its buffer. serverTime opens a
 * private connection and supplies activate with a time when the caller has none.
 */
#include "platform/x11/X11WindowActivation.h"

#include "base/Log.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Pointer.h"

#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace cardora {

namespace {

constexpr quint32 allDesktops = 0xFFFFFFFF;
// _NET_WM_MOVERESIZE: its directions, the button, the source.
constexpr quint32 move = 8;
constexpr quint32 cancel = 11;
constexpr quint32 leftButton = 1;
constexpr quint32 fromApplication = 1;

// Queues the message without flushing, so the caller must flush once its other requests are
// queued.
void sendToRoot(xcb_connection_t* c, quint32 window, const char* type, const quint32 (&data)[5])
{
    xcb_client_message_event_t event;
    // The struct goes out as raw bytes, so clearing it keeps stray stack contents out of the
    // fields not set below.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x11::atom(type);
    for (int i = 0; i < 5; ++i)
        event.data.data32[i] = data[i];
    xcb_send_event(c, 0, x11::rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// A root window without _NET_SUPPORTED counts as supporting nothing.
bool managerSupports(const char* name)
{
    const quint32 wanted = x11::atom(name);
    const auto supported = x11::property(x11::rootWindow(), x11::atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
    if (!supported)
        return false;
    const auto* atoms = reinterpret_cast<const quint32*>(supported->constData());
    // The size is in bytes: a property of 12 bytes holds three atoms.
    for (qsizetype i = 0; i < supported->size() / qsizetype(sizeof(quint32)); ++i)
        if (atoms[i] == wanted)
            return true;
    return false;
}

} // namespace

void X11WindowActivation::prepare(QWindow* window)
{
    xcb_connection_t* c = x11::connection();
    if (!c || !window)
        return;
    // winId() creates the native window if there is none yet, so the property can be in place
    // before the first show.
    const quint32 id = quint32(window->winId());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, x11::atom("_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    xcb_flush(c);
}

void X11WindowActivation::activate(QWindow* window, quint32 userTime)
{
    xcb_connection_t* c = x11::connection();
    if (!c || !window) {
        WindowActivation::activate(window, userTime);
        return;
    }
    window->raise();
    const quint32 id = quint32(window->winId());
    // Zero stands for no key time. Written as _NET_WM_USER_TIME it would ask the manager not to
    // focus the window on mapping, so the server's time replaces it.
    const quint32 time = userTime ? userTime : serverTime();
    // Qt keeps the user time on a helper window it names in
    // _NET_WM_USER_TIME_WINDOW; the manager reads it there.
    const quint32 timeWindow = x11::windowProperty(id, "_NET_WM_USER_TIME_WINDOW").value_or(id);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, timeWindow, x11::atom("_NET_WM_USER_TIME"), XCB_ATOM_CARDINAL, 32, 1,
                        &time);
    // A window that was already mapped is moved to every desktop by request.
    sendToRoot(c, id, "_NET_WM_DESKTOP", {allDesktops, 1, 0, 0, 0});
    if (managerSupports("_NET_ACTIVE_WINDOW")) {
        // The leading 1 marks the request as coming from an application; the time lets the manager
        // compare it with the user's latest activity.
        sendToRoot(c, id, "_NET_ACTIVE_WINDOW", {1, time, 0, 0, 0});
    } else {
        window->requestActivate();
        // The server ignores a focus request whose time is older than the last focus change.
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, time);
    }
    xcb_flush(c);
}

std::optional<quint32> X11WindowActivation::keyCodeOfKeyName(const char* name) const
{
    return x11::keyCodeOfKeyName(name);
}

quint32 X11WindowActivation::serverTime()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even when it fails, and that object still has to be released
    // by xcb_disconnect.
    if (!c || xcb_connection_has_error(c)) {
        if (c)
            xcb_disconnect(c);
        return 0;
    }
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    quint32 time = 0;
    if (screens.rem) {
        // A zero-length append to a property of a throwaway window makes the
        // server report its time in the PropertyNotify event.
        const xcb_window_t probe = xcb_generate_id(c);
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
        xcb_flush(c);
        // Blocks until the server answers; a broken connection yields null, which ends the loop
        // with time still 0.
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            // The mask drops the flag for events sent by clients: 156 & 0x7f gives 28,
            // PropertyNotify.
            const bool found = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (found)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (found)
                break;
        }
    }
    // Closing the connection also destroys the probe window.
    xcb_disconnect(c);
    if (!time)
        logLine(QStringLiteral("⚠️ Could not read the X server time for activation"));
    return time;
}

bool X11WindowActivation::hasCompositor() const
{
    xcb_connection_t* c = x11::connection();
    if (!c)
        return true;
    const xcb_atom_t selection = x11::atom("_NET_WM_CM_S0");
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    // A failed query leaves reply null and counts as no owner; free accepts null.
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

std::optional<WindowActivation::Pointer> X11WindowActivation::pointerNow() const
{
    return x11::pointerNow();
}

// True means the request was sent, not that the manager has begun the move. Without manager
// support it returns false before touching the pointer grab.
bool X11WindowActivation::startMove(QWindow* window, QPoint pointerAt) const
{
    xcb_connection_t* c = x11::connection();
    if (!c || !window)
        return WindowActivation::startMove(window, pointerAt);
    if (!managerSupports("_NET_WM_MOVERESIZE"))
        return false;
    // The message carries root coordinates in device pixels, while Qt's positions are logical.
    const QPoint at = x11::toDevicePixels(pointerAt);
    // The button's implicit grab is ours: the manager takes the pointer
    // only once we let it go.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    sendToRoot(c, quint32(window->winId()), "_NET_WM_MOVERESIZE",
               {quint32(at.x()), quint32(at.y()), move, leftButton, fromApplication});
    xcb_flush(c);
    return true;
}

void X11WindowActivation::cancelMove(QWindow* window) const
{
    xcb_connection_t* c = x11::connection();
    if (!c || !window)
        return;
    sendToRoot(c, quint32(window->winId()), "_NET_WM_MOVERESIZE", {0, 0, cancel, 0, fromApplication});
    xcb_flush(c);
}

} // namespace cardora
