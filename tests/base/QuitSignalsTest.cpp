#include "TestRegistry.h"

#include "platform/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

using namespace cardora;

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
} // namespace

// The handling the program found at start is the user's: an ignored signal
// stays ignored, and what was there comes back when the quit handling goes.
class QuitSignalsTest : public QObject {
    Q_OBJECT
private slots:
    void theHandlingFoundAtStartStandsAndComesBack()
    {
        const Handler hangUp = handlerOf(SIGHUP);
        const Handler terminate = handlerOf(SIGTERM);
        const Handler interrupt = handlerOf(SIGINT);
        setHandler(SIGHUP, SIG_IGN);
        setHandler(SIGTERM, ownHandler);
        // Known whatever the test was started with (a background job has it ignored).
        setHandler(SIGINT, ownHandler);
        {
            QuitSignals signals_;
            QSignalSpy received(&signals_, &QuitSignals::received);
            QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
            QVERIFY(handlerOf(SIGTERM) != ownHandler && handlerOf(SIGTERM) != SIG_DFL);

            QCOMPARE(::raise(SIGHUP), 0);
            QCOMPARE(::raise(SIGTERM), 0);
            QTRY_COMPARE(received.size(), 1);
            QCOMPARE(received.first().first().toInt(), int(SIGTERM));
            // The quit is under way: the next request meets the default.
            QVERIFY(handlerOf(SIGTERM) == SIG_DFL);
            QVERIFY(handlerOf(SIGINT) == SIG_DFL);
            QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
        }
        QVERIFY(handlerOf(SIGHUP) == SIG_IGN);
        QVERIFY(handlerOf(SIGTERM) == &ownHandler);
        QVERIFY(handlerOf(SIGINT) == &ownHandler);
        setHandler(SIGHUP, hangUp);
        setHandler(SIGTERM, terminate);
        setHandler(SIGINT, interrupt);
    }
};

CARDORA_TEST(QuitSignalsTest)
#include "QuitSignalsTest.moc"
