#include "platform/x11/X11Workspace.h"

#include "platform/x11/X11Connection.h"

#include <xcb/xcb.h>

namespace cardora {

std::optional<RunningApplication> X11Workspace::frontmostApplication()
{
    if (!x11::available())
        return std::nullopt;
    const auto window = x11::windowProperty(x11::rootWindow(), "_NET_ACTIVE_WINDOW");
    if (!window || *window == XCB_NONE)
        return std::nullopt;

    RunningApplication app;
    app.window = *window;
    if (const auto wmClass = x11::property(*window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
        // Two NUL-terminated strings: the instance, then the class.
        const QList<QByteArray> parts = wmClass->split('\0');
        if (!parts.value(0).isEmpty())
            app.bundleIdentifier = QString::fromLocal8Bit(parts.value(0));
        if (!parts.value(1).isEmpty())
            app.localizedName = QString::fromLocal8Bit(parts.value(1));
    }
    // The X server's own account of the client first: a sandboxed
    // application writes its pid inside the sandbox into _NET_WM_PID, which
    // matches neither the AT-SPI bus nor the owner of its selection.
    if (const auto pid = x11::processOfWindow(*window))
        app.processIdentifier = *pid;
    return app;
}

} // namespace cardora
