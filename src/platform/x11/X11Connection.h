#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

struct xcb_connection_t;

namespace cardora::x11 {

// Qt's own xcb connection, shared by the X11 implementations of the platform
// layer. Every helper answers "nothing" when the app is not on the xcb
// platform (offscreen tests, Wayland without XWayland).
xcb_connection_t* connection();
quint32 rootWindow();
bool available();

quint32 atom(const char* name);
QString atomName(quint32 atom);

// Raw property bytes of a window (8-, 16- or 32-bit items as stored).
std::optional<QByteArray> property(quint32 window, quint32 property, quint32 type, quint32 maxLength = 1 << 16);
std::optional<quint32> windowProperty(quint32 window, const char* name);
std::optional<quint32> cardinalProperty(quint32 window, const char* name);

// Process that owns the X client of a window, through the X-Resource
// extension, falling back to the window's _NET_WM_PID.
std::optional<qint64> processOfWindow(quint32 window);

bool hasXTest();

// The key code of an XKB key name such as "AC01" (the key right of Caps Lock,
// A on a QWERTY keyboard), whatever symbol the layout puts on it; nothing when
// the server has no XKB or no key of that name.
std::optional<quint32> keyCodeOfKeyName(const char* name);
// The first event number of the XKEYBOARD extension, 0 when it is missing.
quint8 xkbFirstEvent();

// Round trip: every request sent so far has been processed by the server.
void sync();

} // namespace cardora::x11
