#pragma once

#include <QPoint>
#include <QPointF>

#include <optional>

class QMouseEvent;
class QWidget;

namespace cardora {

// Moves a frameless window dragged by its background. The move starts only
// once the pointer has gone the drag distance with the button held, so a
// click or a touchpad tap moves nothing; the window manager then moves the
// window where it can, otherwise the window follows the pointer itself.
// The window manager gets the drag only once the events already at hand are
// handled: an app that was busy while the user dragged reads the whole drag
// at once, its release included, and the window follows those events
// itself. Handed over then, the window manager would start a move after the
// button went up: the window would not follow the drag, then stick to the
// pointer until the next click.
class BackgroundDrag {
public:
    explicit BackgroundDrag(QWidget* window) : m_window(window) {}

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

    QWidget* m_window;
    std::optional<QPointF> m_pressedAt; // global
    QPoint m_origin;
    // Past the drag distance: the window follows the pointer until the
    // window manager has it.
    bool m_started = false;
    // Behind the pointer: no hand-over for this drag.
    bool m_following = false;
    // Which press the hand-over waits for: a later press is another drag.
    quint64 m_drag = 0;
};

} // namespace cardora
