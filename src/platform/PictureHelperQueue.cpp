#include "platform/PictureHelperQueue.h"

#include <algorithm>

namespace cardora {

bool PictureHelperQueue::acquire(const std::function<bool()>& gone)
{
    std::unique_lock lock(m_lock);
    const quint64 ticket = m_nextTicket++;
    m_waiting.push_back(ticket);
    const auto turn = [&] { return !m_busy && m_waiting.front() == ticket; };
    m_changed.wait(lock, [&] { return gone() || turn(); });
    if (!gone()) {
        m_waiting.pop_front();
        m_busy = true;
        return true;
    }
    m_waiting.erase(std::find(m_waiting.begin(), m_waiting.end(), ticket));
    // The next in line may be the front now.
    m_changed.notify_all();
    return false;
}

void PictureHelperQueue::release()
{
    {
        std::lock_guard lock(m_lock);
        m_busy = false;
    }
    m_changed.notify_all();
}

void PictureHelperQueue::wake()
{
    // Taken and left, so that a waiter between its look and its sleep sees
    // the change.
    {
        std::lock_guard lock(m_lock);
    }
    m_changed.notify_all();
}

} // namespace cardora
