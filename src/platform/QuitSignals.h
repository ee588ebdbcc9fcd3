#pragma once

#include <QObject>

#include <chrono>

class QSocketNotifier;

namespace cardora {

// SIGTERM, SIGINT and SIGHUP (a log-out, kill, Ctrl+C in a terminal) as a
// signal of the event loop, so they end the program by the same road as
// its own Quit: frames and secrets written, temporary folders removed.
// The handler only writes the signal's number into a pipe; everything else
// runs on the GUI thread. A signal ignored when the program started (nohup)
// stays ignored. One event often sends two at once (a closing terminal
// SIGHUP twice, a log-out SIGTERM then SIGHUP): those that come within the
// grace of the first are the same request and change nothing; one that
// comes later meets the default action, so a quit that hangs still ends.
// One instance at a time. The handling found at start is restored when it
// goes, unless a quit was asked for: then the handling lasts until the
// process ends, so the end of the quit is covered too.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultGrace{3000};

    explicit QuitSignals(QObject* parent = nullptr) : QuitSignals(defaultGrace, parent) {}
    explicit QuitSignals(std::chrono::milliseconds grace, QObject* parent = nullptr);
    ~QuitSignals() override;

    // For tests, inert unless set: the clock the handler reads (nanoseconds
    // from any start), and a call the handler makes once it has taken a
    // signal as the first request, before it tells the event loop, so that
    // a test can hold it there while another thread takes a signal. Both
    // run inside the handler and must be async-signal-safe.
    struct Seam {
        long long (*clock)() = nullptr;
        void (*firstTaken)(int signalNumber) = nullptr;
    };
    static void setSeam(Seam seam);

signals:
    void received(int signalNumber);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace cardora
