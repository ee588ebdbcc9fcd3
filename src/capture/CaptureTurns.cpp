/*
 * Every change wakes all waiters, so each tests the flags again: the first to resume takes the
 * turn, the others wait on.
 */
#include "capture/CaptureTurns.h"

#include <QCoroSignal>

namespace cardora {

QCoro::Task<bool> CaptureTurns::take()
{
    while (m_busy && !m_closed)
        co_await qCoro(this, &CaptureTurns::changed);
    if (m_closed)
        co_return false;
    m_busy = true;
    co_return true;
}

void CaptureTurns::release()
{
    m_busy = false;
    emit changed();
}

void CaptureTurns::close()
{
    m_closed = true;
    emit changed();
}

} // namespace cardora
