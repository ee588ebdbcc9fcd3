#include "controls/BackgroundDrag.h"

#include "platform/WindowActivation.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace cardora {

BackgroundDrag::BackgroundDrag(QWidget* window) : m_window(window), m_activation(std::make_shared<WindowActivation>()) {}

void BackgroundDrag::setWindowActivation(std::shared_ptr<const WindowActivation> activation)
{
    if (activation)
        m_activation = std::move(activation);
}

void BackgroundDrag::press(const QMouseEvent* event)
{
    m_pressedAt = event->globalPosition();
    m_origin = m_window->pos();
    m_started = false;
    m_behind = false;
    m_handedOver = false;
    ++m_drag;
}

bool BackgroundDrag::move(const QMouseEvent* event)
{
    if (!m_pressedAt)
        return false;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a grab): no drag is under way.
        stop();
        return false;
    }
    if (!m_started) {
        const QPoint delta = (event->globalPosition() - *m_pressedAt).toPoint();
        if (delta.manhattanLength() < QApplication::startDragDistance())
            return true;
        m_started = true;
        // Queued behind the pointer events already at hand.
        QMetaObject::invokeMethod(m_window, [this, drag = m_drag] { handOver(drag); }, Qt::QueuedConnection);
    } else {
        m_behind = true;
    }
    follow(event->globalPosition());
    return true;
}

void BackgroundDrag::handOver(quint64 drag)
{
    if (drag != m_drag || !m_pressedAt)
        return;
    const std::optional<WindowActivation::Pointer> now = m_activation->pointerNow();
    if (now) {
        // Over on the server: its release is among the events still to be
        // read, and the window follows them to it. A window manager given
        // the drag now would move the window with the pointer, button up,
        // until the next click.
        if (!(now->buttons & Qt::LeftButton))
            return;
        // The window manager moves the window on by the pointer's travel
        // from where it is now: the window goes there first, so nothing of
        // what the pointer travelled before is lost.
        follow(QPointF(now->position));
    } else if (m_behind) {
        // The app is behind the pointer and cannot tell whether the button
        // is still down: the window follows the drag's own events to its end.
        return;
    }
    if (m_activation->startMove(m_window->windowHandle(), m_pointerAt.toPoint())) {
        // The window manager has the pointer until the button goes up; the
        // events still to be read are older than the hand-over.
        stop();
        m_handedOver = true;
    }
}

void BackgroundDrag::follow(QPointF global)
{
    m_pointerAt = global;
    m_window->move(m_origin + (global - *m_pressedAt).toPoint());
}

void BackgroundDrag::release()
{
    // The button went up before the window manager took the pointer, or it
    // would not have come here: the manager, which waits for it, would move
    // the window with the pointer until the next click.
    if (m_handedOver)
        m_activation->cancelMove(m_window->windowHandle());
    m_handedOver = false;
    stop();
}

void BackgroundDrag::stop()
{
    m_pressedAt.reset();
    m_started = false;
    m_behind = false;
}

} // namespace cardora
