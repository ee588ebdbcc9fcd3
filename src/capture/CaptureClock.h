#pragma once

#include <QtGlobal>

#include <QCoroTask>

namespace cardora {

// Time as a capture sees it: the steady clock and timer-driven waits that
// let the event loop run. Tests put a hand-driven clock in its place, so the
// capture's timings hold without waiting for them.
class CaptureClock {
public:
    virtual ~CaptureClock();
    // Milliseconds on a monotonic clock.
    virtual qint64 nowMs();
    // Resumes after ms milliseconds. Holds nothing of the clock, so a wait
    // outlives the clock that started it.
    virtual QCoro::Task<void> sleep(int ms);
};

} // namespace cardora
