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
class BackgroundDrag {
public:
    explicit BackgroundDrag(QWidget* window) : m_window(window) {}

    // A press of the left button on the background.
    void press(const QMouseEvent* event);
    // True when the move belonged to a drag (started or not yet).
    bool move(const QMouseEvent* event);
    void release();

private:
    QWidget* m_window;
    std::optional<QPointF> m_pressedAt; // global
    QPoint m_origin;
    bool m_following = false;
};

} // namespace cardora
