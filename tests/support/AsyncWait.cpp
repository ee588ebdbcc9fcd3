/*
 * Runs the event loop until a shared state is marked done, and keeps tasks that timed out.
 */
#include "AsyncWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <vector>

namespace cardora::test::detail {

void spinUntilDone(const std::shared_ptr<WaitState>& state, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!state->done) {
        if (deadline.hasExpired())
            throw WatchdogTimeout("awaited task did not finish in time");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Outside a running event loop, processEvents() leaves objects given to deleteLater()
        // undeleted, so their events are sent here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!state->done)
            QThread::usleep(200);
    }
}

void keepAlive(std::shared_ptr<void> holder)
{
    static std::vector<std::shared_ptr<void>> kept;
    kept.push_back(std::move(holder));
}

} // namespace cardora::test::detail
