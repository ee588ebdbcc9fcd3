#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "E2eTestCase.h"
#include "TestRegistry.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

using namespace cardora::test;

namespace {
// X windows whose title is exactly the text (xdotool matches a pattern).
QStringList windowsNamed(const QString& title)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    xdotool.waitForFinished(5000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

void pressReturnIn(const QString& window)
{
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("Return")});
}
} // namespace

class SingleInstanceE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void secondCopyShowsTheAlertAndExitsWhileTheFirstKeepsRunning()
    {
        CardoraSandbox sandbox;
        const auto first = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(first->hasLaunched(), 20000);

        const auto second = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(QStringLiteral("Cardora Already Running")).isEmpty(), 20000);
        QVERIFY(second->isRunning());
        // Nothing of the launch runs in the refused copy.
        QVERIFY(second->hasLine(QStringLiteral("Another instance of Cardora is already running")));
        QVERIFY(!second->hasLine(QStringLiteral("Initializing App Coordinator")));
        QVERIFY(!second->hasLaunched());

        // It stays until the user has read the alert.
        const QString alert = windowsNamed(QStringLiteral("Cardora Already Running")).first();
        pressReturnIn(alert);
        QTRY_VERIFY_WITH_TIMEOUT(second->hasExited(), 20000);
        QVERIFY2(second->exitCode() == 0, qPrintable(second->standardError().right(4000)));

        // The first copy goes on, still holding the lock under its own id.
        QVERIFY(first->isRunning());
        QVERIFY(!first->hasLine(QStringLiteral("terminating")));
        QFile lock(sandbox.runtimeDirectory() + QStringLiteral("/cardora.lock"));
        QVERIFY(lock.open(QIODevice::ReadOnly));
        QCOMPARE(lock.readLine().trimmed().toLongLong(), first->processId());

        // A copy started after the first was killed takes the stale lock over.
        const qint64 crashed = first->processId();
        QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-KILL"), QString::number(crashed)});
        QTRY_VERIFY_WITH_TIMEOUT(first->hasExited(), 20000);
        const auto third = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(third->hasLaunched(), 20000);
        QVERIFY(third->isRunning());
    }
};

CARDORA_TEST(SingleInstanceE2eTest)
#include "SingleInstanceE2eTest.moc"
