#pragma once

#include "platform/WindowActivation.h"
#include "platform/x11/X11GrabFocusFilter.h"

namespace cardora {

// Activation through the window manager with the user's own key time:
// _NET_WM_USER_TIME on the window and a _NET_ACTIVE_WINDOW request carrying
// that time; all desktops through _NET_WM_DESKTOP 0xFFFFFFFF. Use it when
// x11::available() holds. While it lives, a keyboard grab (the window
// manager moving or resizing one of our windows) is no change of activation.
class X11WindowActivation : public WindowActivation {
public:
    void prepare(QWindow* window) override;
    void activate(QWindow* window, quint32 userTime) override;
    std::optional<quint32> keyCodeOfKeyName(const char* name) const override;
    // The screen's _NET_WM_CM_S0 selection has an owner.
    bool hasCompositor() const override;
    // Asked on the server (x11::pointerNow).
    std::optional<Pointer> pointerNow() const override;
    // A _NET_WM_MOVERESIZE request of our own: Qt's starts from the last
    // pointer event it read, placed by where the window is now, which our
    // own moves of the window since that event make wrong.
    bool startMove(QWindow* window, QPoint pointerAt) const override;
    void cancelMove(QWindow* window) const override;

    // The X server's time now, read on a connection of its own (Qt's reader
    // thread owns the events of the shared one); 0 when it cannot be read.
    static quint32 serverTime();

private:
    X11GrabFocusFilter m_grabFocus;
};

} // namespace cardora
