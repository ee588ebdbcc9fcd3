/*
 * Builds one client message naming the target window and sends it to the root window, where the
 * window manager listens for such requests. No answer is awaited, so the log line records the
 * request, not a focus change.
 */
#include "platform/x11/X11FocusReturn.h"

#include "base/Log.h"
#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

#include <cstring>

namespace cardora {

void X11FocusReturn::activate(const RunningApplication& application)
{
    xcb_connection_t* c = x11::connection();
    if (!c || !application.window)
        return;
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = application.window;
    event.type = x11::atom("_NET_ACTIVE_WINDOW");
    // Source 2: a request on the user's behalf; the time is "now".
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, x11::rootWindow(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // Without the flush the message could sit in xcb's output buffer until some later request.
    xcb_flush(c);
    logLine(QStringLiteral("🔙 Returning focus to %1").arg(application.localizedName.value_or(QStringLiteral("unknown"))));
}

} // namespace cardora
