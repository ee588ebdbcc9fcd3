#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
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
// Only the handler touches these once it is installed. It can run on two
// threads at once (a signal is blocked only on the thread that takes it), so
// the first request is taken whole, time and all, by one compare-exchange.
long long graceNanoseconds = 0;
std::atomic<long long> firstRequestAt{0};
static_assert(std::atomic<long long>::is_always_lock_free, "the signal handler needs a lock-free atomic");
using Clock = long long (*)();
using FirstTaken = void (*)(int);
std::atomic<Clock> seamClock{nullptr};
std::atomic<FirstTaken> seamFirstTaken{nullptr};
static_assert(std::atomic<Clock>::is_always_lock_free && std::atomic<FirstTaken>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

long long monotonicNow()
{
    if (const Clock clock = seamClock.load())
        return clock();
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

void onSignal(int number)
{
    const int saved = errno;
    // Never 0, which means no request yet: a request taken is never read as
    // none, nor as one made at the clock's start, however short the uptime.
    const long long now = std::max(1LL, monotonicNow());
    long long first = 0;
    if (firstRequestAt.compare_exchange_strong(first, now)) {
        if (const FirstTaken firstTaken = seamFirstTaken.load())
            firstTaken(number);
        // The first request starts the quit on the event loop.
        const unsigned char byte = static_cast<unsigned char>(number);
        if (writeEnd >= 0) {
            [[maybe_unused]] const auto written = ::write(writeEnd, &byte, 1);
        }
    } else if (now - first >= graceNanoseconds) {
        // Long after the first: the quit is stuck, and this one ends it as
        // the default would. Blocked here, it is taken on the way out.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(number, &fallback, nullptr);
        ::raise(number);
    }
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(std::chrono::milliseconds grace, QObject* parent)
    : QObject(parent)
{
    if (writeEnd >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    writeEnd = m_pipe[1];
    graceNanoseconds = std::chrono::nanoseconds(grace).count();
    firstRequestAt.store(0);
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // One handler at a time: the first request and its time are set whole.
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
    writeEnd = -1;
    // Once a quit was asked for, the rest of it (the services' teardown,
    // the application object) is covered too: the handler stays until the
    // process ends.
    if (firstRequestAt.load() == 0) {
        for (int i = 0; i < signalCount; ++i) {
            if (handled[i])
                ::sigaction(handledSignals[i], &previous[i], nullptr);
            handled[i] = 0;
        }
    }
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void QuitSignals::setSeam(Seam seam)
{
    seamClock.store(seam.clock);
    seamFirstTaken.store(seam.firstTaken);
}

void QuitSignals::readPipe()
{
    unsigned char byte = 0;
    while (::read(m_pipe[0], &byte, 1) == 1)
        emit received(int(byte));
}

} // namespace cardora
