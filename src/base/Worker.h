#pragma once

#include "base/KeptThreads.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <QCoroFuture>
#include <QCoroTask>

#include <atomic>
#include <exception>
#include <memory>
#include <type_traits>

namespace cardora {

// Work a quit left running rather than wait for (text recognition laying
// out a page): the process then ends without tearing down what it holds.
inline std::atomic<bool> workLeftBehind{false};

namespace detail {
template <typename Result>
QCoro::Task<Result> resultOf(QFuture<Result> future)
{
    co_await future;
    // Rethrows what the work threw.
    if constexpr (std::is_void_v<Result>)
        future.waitForFinished();
    else
        co_return future.result();
}
} // namespace detail

// Runs work on the process's worker pool and resumes the caller on its own
// thread with the result; what work throws is thrown to the caller. Work
// owns everything it reads (captured by value): the caller may be gone by
// the time it ends. For decoding, encoding and file work that would hold the
// GUI thread up. Name the closure before the co_await and move it in: GCC 12
// destroys a closure that is a temporary of a co_await expression twice.
// Not a coroutine itself: the work is on its way before anything waits, and
// no closure is ever a coroutine's parameter (GCC 12 may destroy one twice).
template <typename Work>
auto onWorker(Work work) -> QCoro::Task<std::invoke_result_t<Work>>
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    workerThreads().start([promise, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>)
                work();
            else
                promise->addResult(work());
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return detail::resultOf(std::move(future));
}

} // namespace cardora
