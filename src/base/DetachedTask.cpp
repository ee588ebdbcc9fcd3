#include "base/DetachedTask.h"

#include "base/Errors.h"
#include "base/Log.h"

namespace cardora {

namespace {

QCoro::Task<void> runDetached(QCoro::Task<void> task, QString label)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("❌ ") + label + QStringLiteral(": ") + describeError(error));
    } catch (...) {
        logLine(QStringLiteral("❌ ") + label + QStringLiteral(": unknown error"));
    }
}

} // namespace

void startDetached(QCoro::Task<void> task, QString label)
{
    // The wrapper runs eagerly to its first suspension; dropping its handle
    // leaves the coroutine running on its own.
    runDetached(std::move(task), std::move(label));
}

} // namespace cardora
