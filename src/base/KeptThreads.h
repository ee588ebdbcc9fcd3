#pragma once

class QThreadPool;

namespace cardora {

// What starting a pool's threads for good gave.
struct KeptThreads {
    int arrived = 0;      // threads that reached their first task
    bool refused = false; // the system made no more (its limit of tasks)
};

// Makes a pool's threads now and keeps them for the life of the pool, so
// that nothing later waits for a thread that might not be made: Qt's own
// pools split large image fills, conversions and scalings into pieces and
// wait for each, and a piece given to a thread that could not be made is
// never run. At its user's limit of tasks the kernel makes none, and a
// refused thread is known at once whatever logging rules the user runs
// with; a pool thread that does not come otherwise is taken as never made
// after arrivalMs (it only came late: it takes its place once there).
// Safe from any thread, on as many pools at once as there are callers.
//
// The pool is then capped so that it never makes another: at the threads
// that came, plus the one that did not (a place the pool counts as busy
// for good, whose work never runs). Such a pool is never destroyed or
// waited for whole; its owner leaves it when it refused.
KeptThreads keepThreads(QThreadPool& pool, int count, int arrivalMs = 3000);

// The process's pool for work awaited off the GUI thread (decoding,
// encoding, files): apart from Qt's global pool, so that a paint's pieces
// never queue behind a read that takes seconds.
QThreadPool& workerThreads();

} // namespace cardora
