#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

namespace cardora {

namespace {

constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int signalCount = int(std::size(handledSignals));
volatile std::sig_atomic_t writeEnd = -1;
// Which of handledSignals run our handler: one ignored at start (nohup, a
// background job) is left ignored.
volatile std::sig_atomic_t handled[signalCount] = {};
struct sigaction previous[signalCount];

void onSignal(int number)
{
    const int saved = errno;
    // The first request starts the quit on the event loop; a second one
    // meets the default action, so a quit stuck somewhere never outlives it.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int i = 0; i < signalCount; ++i) {
        if (handled[i])
            ::sigaction(handledSignals[i], &fallback, nullptr);
    }
    const unsigned char byte = static_cast<unsigned char>(number);
    if (writeEnd >= 0) {
        [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    if (writeEnd >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = m_pipe[1];
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time, so the first one's switch to the defaults is whole.
    for (int number : handledSignals)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < signalCount; ++i) {
        if (::sigaction(handledSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN)
            continue;
        handled[i] = 1;
        ::sigaction(handledSignals[i], &action, nullptr);
    }
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    for (int i = 0; i < signalCount; ++i) {
        if (handled[i])
            ::sigaction(handledSignals[i], &previous[i], nullptr);
        handled[i] = 0;
    }
    writeEnd = -1;
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void QuitSignals::readPipe()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        emit received(int(byte));
}

} // namespace cardora
