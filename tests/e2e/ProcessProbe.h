#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>

namespace cardora::test {

class PingProber;

// What /proc says of a running process, for tests that bound what cardora
// holds and spends while it works.

// Resident bytes of a process; 0 when it is gone.
qint64 residentBytes(qint64 pid);
// The CPU time a process has spent, in seconds; -1 once it is gone.
double cpuSeconds(qint64 pid);
// The names of a process's threads, one per thread, sorted.
QStringList threadNames(qint64 pid);
// The picture helper of cardora's that has worked most (one may wait,
// started ahead for the next picture); 0 if none runs.
qint64 workingPictureHelperOf(qint64 pid);

// The latest a window of cardora's may answer a ping while it works. A GUI
// thread that waited for a helper would answer seconds late (a hostile
// picture holds one for up to its 20 s of processor time); a machine loaded
// several times over its cores delays a free one by a few hundred ms.
inline constexpr double windowAnswerLimitMs = 1500;

// What cardora and its helpers hold, and what its GUI thread spends: sampled
// while something is on its way. With a window to ping, also how late its
// GUI thread answers: one blocked waiting spends nothing, yet is frozen.
class Watch {
public:
    explicit Watch(qint64 pid);
    ~Watch();

    void sample();
    qint64 peakCardora() const { return m_peakCardora; }
    qint64 peakTree() const { return m_peakTree; }
    // The most CPU the GUI thread spent within any one second.
    double worstSecond() const { return m_worstSecond; }

    // Pings the window from now on; false when no X connection could be had.
    bool pingWindow(quint32 window);
    // The latest answer to a ping so far, in ms (one still out counts its
    // age); 0 before any ping.
    double worstAnswerMs() const;

private:
    qint64 m_pid;
    QElapsedTimer m_clock;
    QList<QPair<qint64, qint64>> m_samples;
    qint64 m_peakCardora = 0, m_peakTree = 0;
    double m_worstSecond = 0;
    std::unique_ptr<PingProber> m_prober;
};

} // namespace cardora::test
