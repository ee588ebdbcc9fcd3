#pragma once

#include <functional>

namespace cardora {

// Knows whether a thread Qt starts on the calling thread while it lives was
// refused by the system. Qt says so only by a critical message, written
// from inside the start; the user's logging rules (QT_LOGGING_RULES, a
// qtlogging.ini, setFilterRules) may drop that message before any handler
// sees it. So while a watch lives, the default category's warnings and
// criticals are let through and seen here; what the user's rules would
// have hidden goes no further. Watches on several threads at once, and
// messages from other threads meanwhile, are safe.
class ThreadStartWatch {
public:
    // heard, if given, is called on the watching thread as the refusal is
    // written: for a start that then waits for the thread it never got.
    explicit ThreadStartWatch(std::function<void()> heard = {});
    ~ThreadStartWatch();
    ThreadStartWatch(const ThreadStartWatch&) = delete;
    ThreadStartWatch& operator=(const ThreadStartWatch&) = delete;

    // A start on this thread failed since the watch began.
    bool refused() const { return m_refused; }
    // Called by the process's message handler as a start is refused.
    void hear();

private:
    std::function<void()> m_heard;
    bool m_refused = false;
    ThreadStartWatch* m_outer = nullptr;
};

} // namespace cardora
