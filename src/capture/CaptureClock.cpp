/*
 * Takes readings from the steady clock, so only the difference between two of them means anything,
 * never one alone.
 */
#include "capture/CaptureClock.h"

#include <QCoroTimer>

#include <chrono>

namespace cardora {

CaptureClock::~CaptureClock() = default;

qint64 CaptureClock::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QCoro::Task<void> CaptureClock::sleep(int ms)
{
    return QCoro::sleepFor(std::chrono::milliseconds(ms));
}

} // namespace cardora
