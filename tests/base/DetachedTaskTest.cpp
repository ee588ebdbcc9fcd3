/*
 * Starts two coroutines detached, each of which throws after a one-millisecond wait, and checks
 * that the log gives the label and the reason of both.
 */
#include "base/DetachedTask.h"
#include "base/Errors.h"

#include "LogCapture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QCoroTimer>
#include <QTest>

#include <stdexcept>

namespace cardora {

namespace {

QCoro::Task<void> failAfterAWait(QString sentence, bool* reached)
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    *reached = true;
    throw UserFacingError(sentence);
}

QCoro::Task<void> throwOther()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // An int is not a std::exception and carries no text, so the log can only say unknown error.
    throw 42;
}

} // namespace

class DetachedTaskTest : public QObject {
    Q_OBJECT
private slots:
    void failuresAreLoggedWithTheirLabelAndReason()
    {
        test::LogCapture log;
        bool reached = false;
        // The coroutine writes to reached through a pointer after its wait, so the flag is read
        // only once the failure is logged.
        startDetached(failAfterAWait(QStringLiteral("Anki is not running"), &reached), QStringLiteral("Deck refresh"));
        startDetached(throwOther(), QStringLiteral("Warm-up"));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("❌ Deck refresh: Anki is not running")), test::waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("❌ Warm-up: unknown error")), test::waitLimitMs);
        QVERIFY(reached);
    }
};

CARDORA_TEST(DetachedTaskTest)

} // namespace cardora

#include "DetachedTaskTest.moc"
