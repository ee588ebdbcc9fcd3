/*
 * Sends requests over the connection Qt already holds and waits for the answer before returning,
 * so a helper that asks the server blocks its caller for a round trip. Replies are heap blocks
 * owned here: what is needed is copied out, then the block is freed. Window properties go through
 * property(), which first32() narrows to a single value for the typed readers; processOfWindow()
 * falls back on one of those. The connection is looked up anew on each call, and the atom cache is
 * the one thing remembered between calls.
 */
#include "platform/x11/X11Connection.h"

#include <QGuiApplication>
#include <QHash>

#include <xcb/res.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

// Xlib last: its macros (None, Bool, Status…) clash with Qt's headers.
#include <X11/XKBlib.h>

namespace cardora::x11 {

xcb_connection_t* connection()
{
    auto* app = qGuiApp;
    if (!app)
        return nullptr;
    auto* native = app->nativeInterface<QNativeInterface::QX11Application>();
    return native ? native->connection() : nullptr;
}

bool available()
{
    xcb_connection_t* c = connection();
    return c && !xcb_connection_has_error(c);
}

quint32 rootWindow()
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    return it.rem ? it.data->root : 0;
}

quint32 atom(const char* name)
{
    static QHash<QByteArray, quint32> cache;
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    const QByteArray key(name);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // The 0 asks the server to create a missing atom, so a reply carries a usable value. A failed
    // request is not cached and is tried again on the next call.
    auto cookie = xcb_intern_atom(c, 0, uint16_t(key.size()), key.constData());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return 0;
    const quint32 value = reply->atom;
    std::free(reply);
    cache.insert(key, value);
    return value;
}

QString atomName(quint32 value)
{
    xcb_connection_t* c = connection();
    if (!c || !value)
        return {};
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, value), nullptr);
    if (!reply)
        return {};
    const QString name = QString::fromLatin1(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
}

std::optional<QByteArray> property(quint32 window, quint32 prop, quint32 type, quint32 maxLength)
{
    xcb_connection_t* c = connection();
    if (!c || !window || !prop)
        return std::nullopt;
    // The length counts 4-byte units, and the added one covers a remainder: maxLength 4 asks for 2
    // units, so up to 8 bytes may come back. A longer property is cut there without notice.
    auto cookie = xcb_get_property(c, 0, window, prop, type, 0, maxLength / 4 + 1);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<QByteArray> result;
    // Type None means the window lacks the property. A property of another type than asked comes
    // back with no bytes, so the result is then an empty array, not nullopt.
    if (reply->type != XCB_ATOM_NONE) {
        const int length = xcb_get_property_value_length(reply);
        result = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
    }
    std::free(reply);
    return result;
}

namespace {
std::optional<quint32> first32(quint32 window, const char* name, quint32 type)
{
    const auto bytes = property(window, atom(name), type, 4);
    // The size check also turns away a property of the wrong type, which arrives empty.
    if (!bytes || bytes->size() < 4)
        return std::nullopt;
    quint32 value = 0;
    std::memcpy(&value, bytes->constData(), 4);
    return value;
}
} // namespace

std::optional<quint32> windowProperty(quint32 window, const char* name)
{
    return first32(window, name, XCB_ATOM_WINDOW);
}

std::optional<quint32> cardinalProperty(quint32 window, const char* name)
{
    return first32(window, name, XCB_ATOM_CARDINAL);
}

std::optional<qint64> processOfWindow(quint32 window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return std::nullopt;
    // Any resource of a client identifies it here, so the window's own id will do.
    xcb_res_client_id_spec_t query{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    auto cookie = xcb_res_query_client_ids(c, 1, &query);
    if (xcb_res_query_client_ids_reply_t* reply = xcb_res_query_client_ids_reply(c, cookie, nullptr)) {
        std::optional<qint64> pid;
        for (auto it = xcb_res_query_client_ids_ids_iterator(reply); it.rem; xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID)
                && xcb_res_client_id_value_value_length(it.data) >= 1) {
                pid = qint64(*xcb_res_client_id_value_value(it.data));
                break;
            }
        }
        std::free(reply);
        if (pid)
            return pid;
    }
    // This property is written by the client itself, so it is asked only when the server reports
    // no process.
    if (auto pid = cardinalProperty(window, "_NET_WM_PID"))
        return qint64(*pid);
    return std::nullopt;
}

bool hasXTest()
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    // This reply belongs to xcb's own cache and must not be freed.
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_test_id);
    return ext && ext->present;
}

std::optional<quint32> keyCodeOfKeyName(const char* name)
{
    auto* app = qGuiApp;
    auto* native = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display* display = native ? native->display() : nullptr;
    if (!display)
        return std::nullopt;
    // With no map parts requested this yields little more than the key code range; the names are
    // loaded separately below.
    XkbDescPtr keyboard = XkbGetMap(display, 0, XkbUseCoreKbd);
    if (!keyboard)
        return std::nullopt;
    std::optional<quint32> result;
    if (XkbGetNames(display, XkbKeyNamesMask, keyboard) == Success && keyboard->names && keyboard->names->keys) {
        for (int code = keyboard->min_key_code; code <= keyboard->max_key_code && !result; ++code)
            if (std::strncmp(keyboard->names->keys[code].name, name, XkbKeyNameLength) == 0)
                result = quint32(code);
    }
    XkbFreeKeyboard(keyboard, 0, True);
    return result;
}

quint8 xkbFirstEvent()
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    static const char extension[] = "XKEYBOARD";
    auto cookie = xcb_query_extension(c, sizeof extension - 1, extension);
    xcb_query_extension_reply_t* reply = xcb_query_extension_reply(c, cookie, nullptr);
    if (!reply)
        return 0;
    const quint8 first = reply->present ? reply->first_event : 0;
    std::free(reply);
    return first;
}

void sync()
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    // The server handles a client's requests in order, so this answer proves the earlier ones are
    // done; the focus it reports is thrown away.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace cardora::x11
