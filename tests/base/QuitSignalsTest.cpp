#include "TestRegistry.h"

#include "platform/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <sys/wait.h>
#include <unistd.h>

using namespace cardora;
using namespace std::chrono_literals;

namespace {
using Handler = void (*)(int);

Handler handlerOf(int number)
{
    struct sigaction action {};
    ::sigaction(number, nullptr, &action);
    return action.sa_handler;
}

void setHandler(int number, Handler handler)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    ::sigaction(number, &action, nullptr);
}

void ownHandler(int) {}

// The test's own handling of the three signals, put back whatever a case did.
class SavedHandlers {
public:
    SavedHandlers() : m_hangUp(handlerOf(SIGHUP)), m_terminate(handlerOf(SIGTERM)), m_interrupt(handlerOf(SIGINT)) {}
    ~SavedHandlers()
    {
        setHandler(SIGHUP, m_hangUp);
        setHandler(SIGTERM, m_terminate);
        setHandler(SIGINT, m_interrupt);
    }

private:
    Handler m_hangUp, m_terminate, m_interrupt;
};

struct Delivery {
    int signalNumber;
    std::chrono::milliseconds after; // since the one before
};

// The number of the signal that killed the copy, or 0 when it lived.
int howItEnded(pid_t child)
{
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -1;
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : -1;
}

// Sends the signals to a copy of this process (which has the handling of
// the QuitSignals made before the fork) and tells how that copy ended: the
// number of the signal that killed it, or 0 when it lived through them all.
int killedByInACopy(const QList<Delivery>& deliveries)
{
    const pid_t child = ::fork();
    if (child == 0) {
        for (const Delivery& delivery : deliveries) {
            const timespec pause{time_t(delivery.after.count() / 1000), long(delivery.after.count() % 1000) * 1000000L};
            ::nanosleep(&pause, nullptr);
            ::raise(delivery.signalNumber);
        }
        ::_exit(0);
    }
    return howItEnded(child);
}
// The copy's clock: far past any grace since its start, so that a request
// read without its time (as made at 0) would look long past.
long long tenHoursIn() { return 10LL * 3600 * 1000000000LL; }
std::atomic<bool> firstHeld{false};
std::atomic<bool> firstReleased{false};
// Holds the first handler once it has taken its signal as the request.
void holdFirst(int)
{
    firstHeld.store(true);
    while (!firstReleased.load())
        ::sched_yield();
}

// In a copy of this process, one thread's handler takes the first signal
// and is held there while another thread takes the second (a signal is
// blocked only on the thread whose handler runs); how the copy ended, as
// killedByInACopy tells it.
int killedBySecondWhileFirstIsHeldInACopy(int first, int second)
{
    const pid_t child = ::fork();
    if (child == 0) {
        sigset_t both;
        sigemptyset(&both);
        sigaddset(&both, first);
        sigaddset(&both, second);
        // Only the two threads take them.
        ::pthread_sigmask(SIG_BLOCK, &both, nullptr);
        QuitSignals::setSeam({tenHoursIn, holdFirst});
        auto take = [&both](int number) {
            ::pthread_sigmask(SIG_UNBLOCK, &both, nullptr);
            ::raise(number);
        };
        std::thread one(take, first);
        while (!firstHeld.load())
            ::sched_yield();
        std::thread other(take, second);
        other.join();
        firstReleased.store(true);
        one.join();
        ::_exit(0);
    }
    return howItEnded(child);
}
} // namespace

Q_DECLARE_METATYPE(QList<Delivery>)

class QuitSignalsTest : public QObject {
    Q_OBJECT
private slots:
    // The handling the program found at start is the user's: an ignored
    // signal stays ignored, and what was there comes back when the quit
    // handling goes without a quit having been asked for.
    void theHandlingFoundAtStartStandsAndComesBack()
    {
        const SavedHandlers saved;
        setHandler(SIGHUP, SIG_IGN);
        setHandler(SIGTERM, ownHandler);
        // Known whatever the test was started with (a background job has it ignored).
        setHandler(SIGINT, ownHandler);
        {
            QuitSignals signals_;
            QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
            QVERIFY(handlerOf(SIGTERM) != ownHandler && handlerOf(SIGTERM) != SIG_DFL);
            QVERIFY(handlerOf(SIGINT) != ownHandler && handlerOf(SIGINT) != SIG_DFL);
        }
        QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
        QVERIFY(handlerOf(SIGTERM) == &ownHandler);
        QVERIFY(handlerOf(SIGINT) == &ownHandler);
    }

    // A log-out's SIGTERM and the SIGHUP right behind it are one request:
    // the quit hears of it once and keeps its handling to the end, even
    // past the QuitSignals object, as the application object goes after it.
    void signalsWithinTheGraceAreOneRequest()
    {
        const SavedHandlers saved;
        setHandler(SIGHUP, SIG_DFL);
        setHandler(SIGTERM, SIG_DFL);
        setHandler(SIGINT, SIG_DFL);
        {
            QuitSignals signals_(1h);
            QSignalSpy received(&signals_, &QuitSignals::received);
            QCOMPARE(::raise(SIGTERM), 0);
            QCOMPARE(::raise(SIGHUP), 0);
            QCOMPARE(::raise(SIGTERM), 0);
            QCOMPARE(::raise(SIGINT), 0);
            QTRY_COMPARE(received.size(), 1);
            QCOMPARE(received.first().first().toInt(), int(SIGTERM));
        }
        QCOMPARE(::raise(SIGHUP), 0);
        for (int number : {SIGTERM, SIGINT, SIGHUP})
            QVERIFY(handlerOf(number) != SIG_DFL);
    }

    void aSignalAfterTheGraceMeetsTheDefault_data()
    {
        QTest::addColumn<QList<Delivery>>("deliveries");
        QTest::addColumn<int>("killedBy");
        QTest::newRow("log-out: TERM, HUP 20 ms later") << QList<Delivery>{{SIGTERM, 0ms}, {SIGHUP, 20ms}} << 0;
        QTest::newRow("closed terminal: HUP, HUP 5 ms later") << QList<Delivery>{{SIGHUP, 0ms}, {SIGHUP, 5ms}} << 0;
        QTest::newRow("TERM, TERM 50 ms later") << QList<Delivery>{{SIGTERM, 0ms}, {SIGTERM, 50ms}} << 0;
        QTest::newRow("TERM, TERM after the grace")
            << QList<Delivery>{{SIGTERM, 0ms}, {SIGHUP, 10ms}, {SIGTERM, 1200ms}} << int(SIGTERM);
        QTest::newRow("INT, HUP after the grace") << QList<Delivery>{{SIGINT, 0ms}, {SIGHUP, 1200ms}} << int(SIGHUP);
    }
    void aSignalAfterTheGraceMeetsTheDefault()
    {
        QFETCH(QList<Delivery>, deliveries);
        QFETCH(int, killedBy);
        const SavedHandlers saved;
        setHandler(SIGHUP, SIG_DFL);
        setHandler(SIGTERM, SIG_DFL);
        setHandler(SIGINT, SIG_DFL);
        // The grace is shorter than the pause before a late signal and far
        // longer than the rows' pairs, however slowly the copy runs.
        QuitSignals signals_(1s);
        QCOMPARE(killedByInACopy(deliveries), killedBy);
    }

    // Two signals taken by two threads at once are still one request: the
    // second never finds the request without its time and takes it for a
    // late one. The first handler is held right after it took the request,
    // the widest such a window can be, while the second runs.
    void twoSignalsOnTwoThreadsAtOnceAreOneRequest_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::newRow("log-out: TERM, HUP") << int(SIGTERM) << int(SIGHUP);
        QTest::newRow("TERM twice") << int(SIGTERM) << int(SIGTERM);
        QTest::newRow("closed terminal: HUP twice") << int(SIGHUP) << int(SIGHUP);
    }
    void twoSignalsOnTwoThreadsAtOnceAreOneRequest()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        const SavedHandlers saved;
        setHandler(SIGHUP, SIG_DFL);
        setHandler(SIGTERM, SIG_DFL);
        setHandler(SIGINT, SIG_DFL);
        QuitSignals signals_(1h);
        QCOMPARE(killedBySecondWhileFirstIsHeldInACopy(first, second), 0);
    }
};

CARDORA_TEST(QuitSignalsTest)
#include "QuitSignalsTest.moc"
