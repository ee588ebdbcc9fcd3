/*
 * Measures how late a window answers pings, over an X connection and a worker thread of its own.
 * The worker sends numbered client messages, keeps the send time of each under its serial and
 * looks up the answers that reach the root window. Results go out through atomics, so worstMs()
 * can be read from another thread meanwhile. start() needs a connection for which ready() is true,
 * and the worker must have ended before the connection closes.
 */
#include "PingProber.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

namespace cardora::test {

namespace {
using Clock = std::chrono::steady_clock;

qint64 nowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}
} // namespace

PingProber::PingProber()
{
    m_connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    // Qt sends its answer to the root for StructureNotify listeners (a
    // window manager's SubstructureRedirect would be taken by openbox).
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
    m_protocols = atom("WM_PROTOCOLS");
    m_ping = atom("_NET_WM_PING");
    xcb_flush(m_connection);
}

PingProber::~PingProber()
{
    stop();
    xcb_disconnect(m_connection);
}

bool PingProber::ready() const
{
    return !xcb_connection_has_error(m_connection) && m_protocols && m_ping;
}

xcb_atom_t PingProber::atom(const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

void PingProber::start(quint32 window)
{
    // Assigning to a thread that is still joinable would end the program, so an earlier run is
    // joined first. The worst time and the count carry over from it.
    stop();
    m_window = window;
    m_stopping = false;
    m_thread = std::thread([this] { run(); });
}

void PingProber::stop()
{
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_thread.join();
}

double PingProber::worstMs() const
{
    qint64 worst = m_worstMicroseconds;
    if (const qint64 out = m_outSinceMicroseconds)
        worst = std::max(worst, nowMicroseconds() - out);
    return double(worst) / 1000.0;
}

void PingProber::send(quint32 serial)
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = m_window;
    event.type = m_protocols;
    event.data.data32[0] = m_ping;
    event.data.data32[1] = serial; // comes back unchanged
    event.data.data32[2] = m_window;
    xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
}

void PingProber::run()
{
    std::map<quint32, qint64> waiting; // serial -> sent at
    quint32 serial = 0x20000000;
    const auto note = [&] {
        // Serials only rise, so the map's first entry is the oldest ping still out.
        m_outSinceMicroseconds = waiting.empty() ? 0 : waiting.begin()->second;
    };
    const auto take = [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            // The mask drops the bit that marks an event sent by a client; answers come that way
            // and would not match with the bit set.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                const auto sent = waiting.find(message->data.data32[1]);
                if (message->format == 32 && message->data.data32[0] == m_ping && sent != waiting.end()) {
                    m_worstMicroseconds = std::max<qint64>(m_worstMicroseconds, nowMicroseconds() - sent->second);
                    ++m_answered;
                    waiting.erase(sent);
                }
            }
            std::free(event);
        }
        note();
    };
    pollfd socket{xcb_get_file_descriptor(m_connection), POLLIN, 0};
    qint64 next = nowMicroseconds();
    while (!m_stopping) {
        if (nowMicroseconds() >= next) {
            waiting[++serial] = nowMicroseconds();
            send(serial);
            // A late round does not pile up pings: due at 100,000 µs but run at 150,000, the next
            // is due at 150,000, not 120,000.
            next = std::max(next + 20'000, nowMicroseconds());
        }
        // Needed before the wait too: xcb may hold events it has already read, which poll cannot
        // see on the socket.
        take();
        poll(&socket, 1, int(std::clamp<qint64>((next - nowMicroseconds()) / 1000, 0, 20)));
        take();
    }
    const qint64 patience = nowMicroseconds() + 5'000'000;
    while (!waiting.empty() && nowMicroseconds() < patience) {
        poll(&socket, 1, 10);
        take();
    }
    // What is still out after the 5 s has no answer to time, so its age counts: at least 5,000 ms.
    for (const auto& [id, sent] : waiting)
        m_worstMicroseconds = std::max<qint64>(m_worstMicroseconds, nowMicroseconds() - sent);
    m_outSinceMicroseconds = 0;
}

} // namespace cardora::test
