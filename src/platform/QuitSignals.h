#pragma once

#include <QObject>

class QSocketNotifier;

namespace cardora {

// SIGTERM, SIGINT and SIGHUP (a log-out, kill, Ctrl+C in a terminal) as a
// signal of the event loop, so they end the program by the same road as
// its own Quit: frames and secrets written, temporary folders removed.
// The handler only writes the signal's number into a pipe; everything else
// runs on the GUI thread. A signal ignored when the program started (nohup)
// stays ignored. Once one has come, the next meets the default action, so a
// quit that hangs still ends. One instance at a time; the handling found at
// start is restored when it goes.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;

signals:
    void received(int signalNumber);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace cardora
