#pragma once

#include <QObject>

#include <QCoroTask>

namespace cardora {

// Clipboard captures take turns: the clipboard holds one sentinel at a time,
// and each capture must see the clipboard the one before it left. Waiters
// keep the turns alive through a shared pointer, so closing them when their
// owner goes ends every wait.
class CaptureTurns : public QObject {
    Q_OBJECT
public:
    // Resumes once it is the caller's turn: true, and the caller holds the
    // turn until release(). False when the turns were closed meanwhile.
    QCoro::Task<bool> take();
    void release();
    void close();

signals:
    void changed();

private:
    bool m_busy = false;
    bool m_closed = false;
};

} // namespace cardora
