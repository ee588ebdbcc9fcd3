#pragma once

#include <QAbstractNativeEventFilter>

namespace cardora {

// A keyboard grab takes the focus away from our window only for as long as
// it lasts: the window manager's move or resize (a drag by the background,
// Alt+drag), a popup menu. GTK and the window managers do not count that as
// losing the focus; Qt's xcb plugin does, and reports the application
// inactive 0.4 s into a drag, as if the user had gone to another program.
// While this filter lives, the focus-out a grab starts with does not reach
// Qt. A focus change during the grab (mode WhileGrabbed) and the focus-in
// at its end still do, so going to another program counts as before.
class X11GrabFocusFilter final : public QAbstractNativeEventFilter {
public:
    X11GrabFocusFilter();
    ~X11GrabFocusFilter() override;
    X11GrabFocusFilter(const X11GrabFocusFilter&) = delete;
    X11GrabFocusFilter& operator=(const X11GrabFocusFilter&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
};

} // namespace cardora
