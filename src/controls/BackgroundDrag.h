#pragma once

#include <QPoint>
#include <QPointF>

#include <memory>
#include <optional>

class QMouseEvent;
class QWidget;

namespace cardora {

class WindowActivation;

// Moves a frameless window dragged by its background. The move starts only
// once the pointer has gone the drag distance with the button held, so a
// click or a touchpad tap moves nothing; the window manager then moves the
// window where it can, otherwise the window follows the pointer itself.
// The pointer events an app reads may be old: an app that was busy while
// the user dragged reads the whole drag at once, its release included, in
// several chunks. So the window manager gets the drag only while the button
// is down as the display server has it now, and the window is first put
// where the pointer has gone by then; a drag already over on the server is
// followed by the window itself, its motion events still to be read taking
// it to where the button went up. Where the platform cannot say, the window
// manager gets the drag only if no more of it came before the hand-over ran.
class BackgroundDrag {
public:
    // Until told otherwise, the portable facility: the events read tell
    // the pointer, and Qt hands the window over.
    explicit BackgroundDrag(QWidget* window);

    // The platform's: it tells the pointer as the display server has it and
    // hands the window to the window manager.
    void setWindowActivation(std::shared_ptr<const WindowActivation> activation);

    // A press of the left button on the background.
    void press(const QMouseEvent* event);
    // True when the move belonged to a drag (started or not yet).
    bool move(const QMouseEvent* event);
    void release();
    // Whether the move just handled took the pointer past the drag distance:
    // the window moves, though a window manager that carries it tells its
    // frame only after the button is up.
    bool started() const { return m_started; }

private:
    void handOver(quint64 drag);
    // The window where the pointer at global would have taken it.
    void follow(QPointF global);
    void stop();

    QWidget* m_window;
    std::shared_ptr<const WindowActivation> m_activation;
    std::optional<QPointF> m_pressedAt; // global
    // Where the pointer was when the window was last put under it.
    QPointF m_pointerAt;
    QPoint m_origin;
    // Past the drag distance: the window follows the pointer until the
    // window manager has it.
    bool m_started = false;
    // More of the drag came before the hand-over ran.
    bool m_behind = false;
    // The window manager has the drag: a release that still comes here
    // went up before it took the pointer.
    bool m_handedOver = false;
    // Which press the hand-over waits for: a later press is another drag.
    quint64 m_drag = 0;
};

} // namespace cardora
