#pragma once

#include <QPoint>
#include <QtGlobal>

#include <optional>

class QWindow;

namespace cardora {

// How a floating panel gets onto every desktop and takes the keyboard focus
// when the user called it up with a global key, and how the window manager
// takes it over when the user drags it by its background. This portable
// version asks Qt; the X11 one passes the key's server time to the window
// manager, so a manager that prevents focus stealing still hands the focus
// over, and asks the server where the pointer is.
class WindowActivation {
public:
    virtual ~WindowActivation();

    // Before the window is first shown: keep it on every desktop.
    virtual void prepare(QWindow* window);
    // Raises the shown window and gives it the keyboard focus. userTime is
    // the server time of the user's key press (0 when unknown: now).
    virtual void activate(QWindow* window, quint32 userTime);
    // The key code of a physical key by its XKB name ("AB05"); nothing when
    // the platform has no such names.
    virtual std::optional<quint32> keyCodeOfKeyName(const char* name) const;
    // Whether a compositing manager blends translucent windows with what is
    // under them; without one their transparent parts show black.
    virtual bool hasCompositor() const;

    struct Pointer {
        QPoint position; // global, in Qt's coordinates
        Qt::MouseButtons buttons;
    };
    // The pointer as the display server has it at this moment, not as the
    // events read so far tell it: an app that was busy reads a drag after
    // the user made it, and its button may be up long before its release is
    // read. Nothing when the platform cannot ask (this portable version).
    virtual std::optional<Pointer> pointerNow() const;
    // Hands the move of the window by the pointer to the window manager:
    // with the window where it is now and the pointer at pointerAt (global),
    // the manager moves it on by the pointer's travel from there until the
    // left button goes up. False where no manager takes it. This portable
    // version is Qt's, which starts from the pointer event Qt read last.
    virtual bool startMove(QWindow* window, QPoint pointerAt) const;
    // Ends a move handed over by startMove whose button went up before the
    // manager took the pointer; nothing when no move is under way. This
    // portable version does nothing: Qt's own move watches for that itself.
    virtual void cancelMove(QWindow* window) const;
};

} // namespace cardora
