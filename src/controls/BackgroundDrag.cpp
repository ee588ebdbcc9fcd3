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
    m_following = false;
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
    if (!m_following) {
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return true;
        QWindow* handle = m_window->windowHandle();
        if (handle && handle->startSystemMove()) {
            // The window manager has the pointer until the button goes up.
            release();
            return true;
        }
        m_following = true;
    }
    m_window->move(m_origin + delta);
    return true;
}

void BackgroundDrag::release()
{
    m_pressedAt.reset();
    m_following = false;
}

} // namespace cardora
