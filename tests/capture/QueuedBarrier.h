#pragma once

#include "WaitLimit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <memory>

namespace cardora::test {

// True once every call queued so far on this thread has run: a marker
// queued now runs after them. A "nothing happened" check waits on this
// instead of on elapsed time.
inline bool queuedCallsHaveRun(int timeoutMs = waitLimitMs)
{
    auto reached = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
    const QDeadlineTimer deadline(timeoutMs);
    while (!*reached && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return *reached;
}

// True once a timer of intervalMs started now has fired ticks times: any
// timer of that interval that still ran would have fired by then too.
inline bool timerTicksHavePassed(int intervalMs, int ticks, int timeoutMs = waitLimitMs)
{
    auto fired = std::make_shared<int>(0);
    QTimer timer;
    timer.setInterval(intervalMs);
    QObject::connect(&timer, &QTimer::timeout, [fired] { ++*fired; });
    timer.start();
    const QDeadlineTimer deadline(timeoutMs);
    while (*fired < ticks && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return *fired >= ticks;
}

} // namespace cardora::test
