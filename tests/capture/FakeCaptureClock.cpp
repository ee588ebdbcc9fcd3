/*
 * Plays out waits as coroutines that either finish at once by moving the time on, or suspend on a
 * gate that advance() or the destructor opens.
 */
#include "FakeCaptureClock.h"

#include <QCoroSignal>

namespace cardora::test {

FakeCaptureClock::~FakeCaptureClock()
{
    // Waits still held end now; their coroutines find their owners gone.
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held& h : held)
        emit h.gate->opened();
}

QCoro::Task<void> FakeCaptureClock::sleep(int ms)
{
    sleeps.append(ms);
    if (onSleep)
        onSleep(ms);
    if (ms < holdFromMs) {
        now += shortSleepTakesMs.value_or(ms);
        co_return;
    }
    auto gate = std::make_shared<ClockGate>();
    m_held.append(Held{now + ms, gate});
    co_await qCoro(gate.get(), &ClockGate::opened);
}

void FakeCaptureClock::advance(int ms)
{
    now += ms;
    QList<Held> due;
    for (auto it = m_held.begin(); it != m_held.end();) {
        if (it->end <= now) {
            due.append(*it);
            it = m_held.erase(it);
        } else {
            ++it;
        }
    }
    // Due waits leave m_held before a gate opens, since a resumed coroutine may call sleep() and
    // append to that list.
    for (const Held& h : due)
        emit h.gate->opened();
}

} // namespace cardora::test
