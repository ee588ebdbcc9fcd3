/*
 * Starts the running test executable again with "--child" and a mode, and follows it through its
 * standard output. The output collects in one buffer that is never emptied, so a wait also matches
 * a line printed before it began. Both waits poll every 20 ms and turn the event loop in between,
 * so the test's own events are handled meanwhile.
 */
#include "HelperProcess.h"

#include "platform/x11/X11Workspace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

namespace cardora::test {

HelperProcess::HelperProcess(const QString& mode, const QStringList& args, const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QCoreApplication::applicationFilePath(), QStringList{"--child", mode} + args);
    m_process.waitForStarted(waitLimitMs);
}

HelperProcess::~HelperProcess()
{
    stop();
}

void HelperProcess::stop()
{
    // Makes a second call harmless, such as the destructor's after a test has stopped the helper
    // itself.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QStringList HelperProcess::lines()
{
    m_output += m_process.readAllStandardOutput();
    return QString::fromUtf8(m_output).split(u'\n', Qt::SkipEmptyParts);
}

void HelperProcess::tell(const QByteArray& line)
{
    m_process.write(line + '\n');
    m_process.waitForBytesWritten(5000);
}

bool HelperProcess::waitForLine(const QString& prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // The output is searched before the state is checked, so a line printed just before the
        // helper exits still counts.
        for (const QString& line : lines())
            if (line.startsWith(prefix))
                return true;
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(20);
    }
    return false;
}

bool HelperProcess::waitUntilFrontmost(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const auto app = X11Workspace().frontmostApplication();
        if (app && app->processIdentifier == pid())
            return true;
        QTest::qWait(20);
    }
    return false;
}

} // namespace cardora::test
