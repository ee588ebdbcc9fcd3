#pragma once

#include "WaitLimit.h"

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace cardora::test {

// Thrown when an awaited task did not finish within its watchdog time.
struct WatchdogTimeout : std::exception {
    explicit WatchdogTimeout(const char* what) : m_what(what) {}
    const char* what() const noexcept override { return m_what; }

private:
    const char* m_what;
};

namespace detail {
struct WaitState {
    bool done = false;
    std::exception_ptr error;
};

// Processes events until the state is done; throws WatchdogTimeout after timeoutMs.
void spinUntilDone(const std::shared_ptr<WaitState>& state, int timeoutMs);

template <typename T>
QCoro::Task<void> capture(QCoro::Task<T> task, std::shared_ptr<WaitState> state,
                          std::shared_ptr<std::optional<T>> out)
{
    try {
        out->emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}

inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::shared_ptr<WaitState> state)
{
    try {
        co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->done = true;
}

// A task still running after a watchdog time-out is kept alive, never
// destroyed under its own feet.
void keepAlive(std::shared_ptr<void> holder);
} // namespace detail

// Runs the event loop until task finishes; returns its value or rethrows its
// exception here, outside the coroutine, so QtTest macros can be used.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = waitLimitMs)
{
    auto state = std::make_shared<detail::WaitState>();
    if constexpr (std::is_void_v<T>) {
        auto runner = std::make_shared<QCoro::Task<void>>(detail::captureVoid(std::move(task), state));
        try {
            detail::spinUntilDone(state, timeoutMs);
        } catch (...) {
            detail::keepAlive(runner);
            throw;
        }
        if (state->error)
            std::rethrow_exception(state->error);
    } else {
        auto out = std::make_shared<std::optional<T>>();
        auto runner = std::make_shared<QCoro::Task<void>>(detail::capture<T>(std::move(task), state, out));
        try {
            detail::spinUntilDone(state, timeoutMs);
        } catch (...) {
            detail::keepAlive(runner);
            throw;
        }
        if (state->error)
            std::rethrow_exception(state->error);
        return std::move(**out);
    }
}

// Awaits a task that must fail with E and returns the error. Throws
// std::logic_error when it succeeds or fails with another type.
template <typename E, typename T>
E awaitError(QCoro::Task<T> task, int timeoutMs = waitLimitMs)
{
    try {
        if constexpr (std::is_void_v<T>)
            await(std::move(task), timeoutMs);
        else
            (void)await(std::move(task), timeoutMs);
    } catch (const WatchdogTimeout&) {
        throw;
    } catch (const E& error) {
        return error;
    } catch (const std::exception& other) {
        throw std::logic_error(std::string("expected another error type, got: ") + other.what());
    }
    throw std::logic_error("expected the task to fail, but it succeeded");
}

} // namespace cardora::test
