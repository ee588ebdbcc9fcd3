#pragma once

#include <QTimer>

#include <functional>
#include <utility>

namespace cardora {

// Writes once a burst of changes has come to rest (a dragged window moves
// many times a second), or at once when flushed (the window hides or goes).
// Lives on the GUI thread with its owner.
class RestingWrite {
public:
    static constexpr int restMs = 400;

    explicit RestingWrite(std::function<void()> write) : m_write(std::move(write))
    {
        m_timer.setSingleShot(true);
        m_timer.setInterval(restMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { flush(); });
    }

    // Something changed: write once it has rested.
    void changed()
    {
        m_pending = true;
        m_timer.start();
    }
    // Nothing to write after all.
    void cancel()
    {
        m_pending = false;
        m_timer.stop();
    }
    // Writes now what is waiting, if anything.
    void flush()
    {
        m_timer.stop();
        if (std::exchange(m_pending, false))
            m_write();
    }

private:
    std::function<void()> m_write;
    QTimer m_timer;
    bool m_pending = false;
};

} // namespace cardora
