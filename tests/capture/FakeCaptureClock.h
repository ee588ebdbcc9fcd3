#pragma once

#include "capture/CaptureClock.h"

#include <QList>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace cardora::test {

// Opens once; a held wait resumes on it.
class ClockGate : public QObject {
    Q_OBJECT
signals:
    void opened();
};

// Time that moves only by the capture's own short waits and the test's
// advance(). Short waits end at once, moving the time on; waits of
// holdFromMs or more (the clipboard restore) hold until advance() reaches
// their end, so a test sees the clipboard before and after the restore.
class FakeCaptureClock final : public CaptureClock {
public:
    qint64 now = 0;
    QList<int> sleeps;                     // every wait asked for, in order
    std::function<void(int ms)> onSleep;   // runs as a wait starts
    std::optional<int> shortSleepTakesMs;  // how long a short wait really lasts
    int holdFromMs = 1000;                 // waits this long or longer hold

    ~FakeCaptureClock() override;

    qint64 nowMs() override { return now; }
    QCoro::Task<void> sleep(int ms) override;
    // Moves the time on and ends the held waits that are due.
    void advance(int ms);
    int heldWaits() const { return int(m_held.size()); }
    // The number of waits of this length asked for.
    int sleepsOf(int ms) const { return int(sleeps.count(ms)); }

private:
    struct Held {
        qint64 end;
        std::shared_ptr<ClockGate> gate;
    };
    QList<Held> m_held;
};

} // namespace cardora::test
