#pragma once

#include <QList>

#include <atomic>
#include <thread>

#include <xcb/xcb.h>

namespace cardora::test {

// Pings a window as a window manager does (_NET_WM_PING) every 20 ms and
// times each answer: a GUI thread that is busy, or blocked waiting for
// anything, answers late. Its own thread and X connection, so that neither
// the test's event loop nor Qt's connection stands between ping and answer.
class PingProber {
public:
    PingProber();
    ~PingProber();
    PingProber(const PingProber&) = delete;
    PingProber& operator=(const PingProber&) = delete;

    bool ready() const;
    void start(quint32 window);
    // Ends the pings; those still out get a while to come back, and count
    // as late as they are then.
    void stop();

    // The latest answer so far, in ms (a ping still out counts its age).
    double worstMs() const;
    qsizetype answered() const { return m_answered; }

private:
    void run();
    void send(quint32 serial);
    xcb_atom_t atom(const char* name);

    xcb_connection_t* m_connection = nullptr;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    xcb_window_t m_window = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_worstMicroseconds{0};
    std::atomic<qint64> m_outSinceMicroseconds{0}; // oldest ping still out; 0: none
    std::atomic<qsizetype> m_answered{0};
    std::thread m_thread;
};

} // namespace cardora::test
