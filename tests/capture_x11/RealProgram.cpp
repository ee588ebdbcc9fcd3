/*
 * Starts a desktop program as a child process and brings it to the state a test needs: frontmost,
 * heard by the accessibility bus, or showing the effect of typed keys. The waits poll X11Workspace
 * or the caller's check until a deadline, and keys and window changes go out through xdotool.
 * Construction starts the program, so the waits come after it, and destruction kills whatever
 * still runs.
 */
#include "RealProgram.h"

#include "platform/x11/X11Workspace.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

namespace cardora::test {

RealProgram::RealProgram(const QString& program, const QStringList& args, const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    // Standard output is kept apart for finish(); the program's warnings go to the null device and
    // cannot mix with it.
    m_process.setStandardErrorFile(QProcess::nullDevice());
    m_process.start(program, args);
    m_process.waitForStarted(waitLimitMs);
}

RealProgram::~RealProgram()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

QProcessEnvironment RealProgram::environment(bool accessibilityBridge)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (accessibilityBridge)
        environment.remove(QStringLiteral("NO_AT_BRIDGE"));
    else
        environment.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    return environment;
}

bool RealProgram::waitUntilFrontmost(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Up and named: the window class can come a moment after the window.
        const auto app = X11Workspace().frontmostApplication();
        if (app && app->processIdentifier == pid() && app->localizedName)
            return true;
        // A program that has exited will show no window, so the wait ends early instead of running
        // to its deadline.
        if (m_process.state() == QProcess::NotRunning)
            return false;
        QTest::qWait(20);
    }
    return false;
}

bool RealProgram::focusAnnouncedUntil(const std::function<bool()>& check, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QString window;
    while (!deadline.hasExpired()) {
        if (QTest::qWaitFor(check, 3000))
            return true;
        // The window is looked up once, before it is minimized: afterwards another window may be
        // the active one, and its id would be the wrong one to bring back.
        if (window.isEmpty()) {
            QProcess active;
            active.start(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
            active.waitForFinished(waitLimitMs);
            window = QString::fromLatin1(active.readAllStandardOutput()).trimmed();
        }
        if (!window.isEmpty()) {
            xdotool({QStringLiteral("windowminimize"), QStringLiteral("--sync"), window});
            xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        }
    }
    // The last minimize and activate may have used up the time, so the check gets one more look at
    // their effect.
    return check();
}

QByteArray RealProgram::finish(int timeoutMs)
{
    m_process.waitForFinished(timeoutMs);
    return m_process.readAllStandardOutput();
}

bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

bool typeUntil(const QStringList& keys, const std::function<bool()>& check, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        xdotool(QStringList{QStringLiteral("key")} + keys);
        // Ten looks 50 ms apart give each key press about half a second to take effect before it
        // is sent again, so the keys must be harmless to repeat, as ctrl+a is.
        for (int i = 0; i < 10; ++i) {
            QTest::qWait(50);
            if (check())
                return true;
        }
    }
    return false;
}

} // namespace cardora::test
