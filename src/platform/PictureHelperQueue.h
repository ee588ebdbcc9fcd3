#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace cardora {

// The one slot picture helpers work in: reads take it in turn, first come
// first served, and a read that is no longer wanted (a newer picture dropped
// on the same zone, the quit) leaves the queue at once instead of holding up
// the reads behind it. A mutex and condition: the waits are short and wake()
// makes every waiter look again.
class PictureHelperQueue {
public:
    // Waits for the slot; false when `gone` turned true first.
    bool acquire(const std::function<bool()>& gone);
    void release();
    // Something a waiter's `gone` reads has changed.
    void wake();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<quint64> m_waiting;
    quint64 m_nextTicket = 0;
    bool m_busy = false;
};

// The slot, held until it goes out of scope, whatever road leaves.
class PictureHelperTurn {
public:
    PictureHelperTurn(PictureHelperQueue& queue, const std::function<bool()>& gone)
        : m_queue(queue), m_held(queue.acquire(gone))
    {
    }
    ~PictureHelperTurn()
    {
        if (m_held)
            m_queue.release();
    }
    PictureHelperTurn(const PictureHelperTurn&) = delete;
    PictureHelperTurn& operator=(const PictureHelperTurn&) = delete;
    bool held() const { return m_held; }

private:
    PictureHelperQueue& m_queue;
    bool m_held;
};

} // namespace cardora
