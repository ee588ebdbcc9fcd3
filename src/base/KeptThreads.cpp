#include "base/KeptThreads.h"

#include "base/ThreadStartWatch.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace cardora {

KeptThreads keepThreads(QThreadPool& pool, int count, int arrivalMs)
{
    pool.setExpiryTimeout(-1);
    pool.setMaxThreadCount(count);
    // Each holds its thread until all are made, so that the next start
    // makes a thread instead of taking an idle one. They share the gates
    // with this function and outlive it.
    struct Gates {
        QSemaphore arrived, released;
    };
    const auto gates = std::make_shared<Gates>();
    KeptThreads kept;
    for (; kept.arrived < count; ++kept.arrived) {
        // A pool gives no sign of a thread the system would not make but
        // the message written from inside the start.
        bool refused = false;
        {
            const ThreadStartWatch watch;
            pool.start([gates] {
                gates->arrived.release();
                gates->released.acquire();
            });
            refused = watch.refused();
        }
        if (refused) {
            kept.refused = true;
            break;
        }
        if (!gates->arrived.tryAcquire(1, arrivalMs))
            break;
    }
    // A late one passes too.
    gates->released.release(count);
    // A thread that could not start stays counted as busy, its piece never
    // run: with the pool capped at the threads that came and that one, the
    // pool queues what the others cannot take at once and never tries to
    // make one more; one that comes late takes that place and serves.
    if (kept.arrived < count)
        pool.setMaxThreadCount(kept.arrived + 1);
    return kept;
}

QThreadPool& workerThreads()
{
    // Never destroyed: a pool whose thread was refused can never be waited
    // for whole, and a read may still end after the quit.
    static auto* pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName(QStringLiteral("Worker"));
        return made;
    }();
    return *pool;
}

} // namespace cardora
