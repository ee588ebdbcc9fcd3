/*
 * Produces the copy shortcut on X11 in two ways. postCopyKeyDown() and postCopyKeyUp() fake
 * Control and C through XTest, as if typed, and do nothing without a connection or the extension.
 * sendCopyToFocusWindow() needs no XTest: it sends key events straight to the focus window and
 * returns an error text, or nothing on success. releaseHeldModifiers() lifts modifiers still held,
 * which would otherwise combine with faked keys.
 */
#include "platform/x11/X11SyntheticKeys.h"

#include "platform/KeyboardTap.h"
#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace cardora {

namespace {
constexpr quint32 keysymC = 0x0063;
constexpr quint32 keysymControlL = 0xffe3;
constexpr xcb_keycode_t fallbackC = 54;        // evdev position of C
constexpr xcb_keycode_t fallbackControlL = 37; // evdev position of left Ctrl

// Looks the keysym up in the keyboard mapping anew on each call and takes the first keycode
// listed. The fallback serves when the symbols cannot be allocated or no key carries the keysym.
xcb_keycode_t keycodeFor(xcb_connection_t* c, quint32 keysym, xcb_keycode_t fallback)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    if (!symbols)
        return fallback;
    xcb_keycode_t result = fallback;
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
        if (codes[0])
            result = codes[0];
        std::free(codes);
    }
    xcb_key_symbols_free(symbols);
    return result;
}

void fakeKey(xcb_connection_t* c, uint8_t type, xcb_keycode_t code)
{
    xcb_test_fake_input(c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}
} // namespace

void X11SyntheticKeys::releaseHeldModifiers()
{
    xcb_connection_t* c = x11::connection();
    if (!c || !x11::hasXTest())
        return;
    auto* keymap = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    auto* mapping = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
    if (keymap && mapping) {
        // A flat table of perModifier entries for each of eight modifiers, in the order Shift,
        // Lock, Control, Mod1 to Mod5; unused entries are zero.
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            // Lock keys toggle on press; a held CapsLock or NumLock is left alone.
            if (modifier == 1 || (1u << modifier) == keys::Mod2Mask)
                continue;
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                // The keymap holds one bit per keycode: code 37 is bit 5 of byte 4, as 37 / 8 is 4
                // and 37 % 8 is 5.
                if (code && (keymap->keys[code / 8] & (1 << (code % 8))))
                    fakeKey(c, XCB_KEY_RELEASE, code);
            }
        }
    }
    std::free(keymap);
    std::free(mapping);
    xcb_flush(c);
}

void X11SyntheticKeys::postCopyKeyDown()
{
    xcb_connection_t* c = x11::connection();
    if (!c || !x11::hasXTest())
        return;
    // Control goes down before C and comes up after it, so that C is pressed and released with
    // Control held.
    fakeKey(c, XCB_KEY_PRESS, keycodeFor(c, keysymControlL, fallbackControlL));
    fakeKey(c, XCB_KEY_PRESS, keycodeFor(c, keysymC, fallbackC));
    xcb_flush(c);
}

void X11SyntheticKeys::postCopyKeyUp()
{
    xcb_connection_t* c = x11::connection();
    if (!c || !x11::hasXTest())
        return;
    fakeKey(c, XCB_KEY_RELEASE, keycodeFor(c, keysymC, fallbackC));
    fakeKey(c, XCB_KEY_RELEASE, keycodeFor(c, keysymControlL, fallbackControlL));
    x11::sync();
}

std::optional<QString> X11SyntheticKeys::sendCopyToFocusWindow()
{
    xcb_connection_t* c = x11::connection();
    if (!c)
        return QStringLiteral("No X11 display");
    auto* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    if (!focus)
        return QStringLiteral("The X server did not tell the focus window");
    const xcb_window_t window = focus->focus;
    std::free(focus);
    // Neither value names a real window that could be sent the keys.
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
        return QStringLiteral("No window has the keyboard focus");

    const xcb_keycode_t code = keycodeFor(c, keysymC, fallbackC);
    std::optional<QString> failure;
    for (uint8_t type : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
        // xcb_send_event takes a 32-byte event buffer.
        char buffer[32];
        std::memset(buffer, 0, sizeof buffer);
        auto* event = reinterpret_cast<xcb_key_press_event_t*>(buffer);
        event->response_type = type;
        event->detail = code;
        event->time = XCB_CURRENT_TIME;
        event->root = x11::rootWindow();
        event->event = window;
        event->child = XCB_NONE;
        // Control is claimed in the state field, so no Control key event has to be sent.
        event->state = uint16_t(keys::ControlMask);
        event->same_screen = 1;
        const uint32_t mask = type == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE;
        auto cookie = xcb_send_event_checked(c, 1, window, mask, buffer);
        // Waits for the server's verdict on this event. A failed press does not stop the release;
        // if both fail, the release's error is returned.
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            failure = QStringLiteral("X error %1 while sending the copy key").arg(error->error_code);
            std::free(error);
        }
    }
    return failure;
}

} // namespace cardora
