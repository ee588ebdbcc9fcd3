#include "controls/BackgroundDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace cardora {

void BackgroundDrag::press(const QMouseEvent* event)
{
    m_pressedAt = event->globalPosition();
    m_origin = m_window->pos();
    m_started = false;
    m_following = false;
    ++m_drag;
}

bool BackgroundDrag::move(const QMouseEvent* event)
{
    if (!m_pressedAt)
        return false;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a grab): no drag is under way.
        release();
        return false;
    }
    const QPoint delta = (event->globalPosition() - *m_pressedAt).toPoint();
    if (!m_started) {
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return true;
        m_started = true;
        // Queued behind the pointer events already at hand: the hand-over
        // runs once the app has caught up with the pointer.
        QMetaObject::invokeMethod(m_window, [this, drag = m_drag] { handOver(drag); }, Qt::QueuedConnection);
    } else {
        // More of the drag came before the hand-over: the app is behind the
        // pointer, and the window follows the drag's own events to its end.
        m_following = true;
    }
    m_window->move(m_origin + delta);
    return true;
}

void BackgroundDrag::handOver(quint64 drag)
{
    if (drag != m_drag || !m_pressedAt || m_following)
        return;
    QWindow* handle = m_window->windowHandle();
    if (handle && handle->startSystemMove()) {
        // The window manager has the pointer until the button goes up.
        release();
        return;
    }
    m_following = true;
}

void BackgroundDrag::release()
{
    m_pressedAt.reset();
    m_started = false;
    m_following = false;
}

} // namespace cardora
