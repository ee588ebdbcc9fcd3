// A log-out or kill ends cardora by the road of its own Quit: SIGTERM right
// after the card editor was moved still stores the editor's frame, leaves no
// folder of its own in the temporary folder, releases its lock and exits
// with 0, also when a second signal of the same event follows at once (a
// log-out's SIGTERM and SIGHUP, a closing terminal's two SIGHUPs). A signal
// the user's shell ignored (nohup, a background job) stays ignored, and a
// signal long after the first ends a quit that hangs.
#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {
QJsonObject windowState(const CardoraSandbox& sandbox)
{
    QFile file(sandbox.dataHome() + QStringLiteral("/CardoraSystem/window_state.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Cardora's standard output as a pipe of the test's, which the test can
// stop reading and fill, so the program's next line blocks its write.
class HeldOutput {
public:
    HeldOutput()
    {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            m_pipe[0] = m_pipe[1] = -1;
    }
    ~HeldOutput()
    {
        for (int end : m_pipe) {
            if (end >= 0)
                ::close(end);
        }
    }
    bool isOpen() const { return m_pipe[0] >= 0; }
    // For the child: the pipe becomes its standard output, blocking as a terminal's is.
    std::function<void()> childSetUp() const
    {
        const int writeEnd = m_pipe[1];
        return [writeEnd] {
            ::dup2(writeEnd, STDOUT_FILENO);
            ::fcntl(STDOUT_FILENO, F_SETFL, ::fcntl(STDOUT_FILENO, F_GETFL) & ~O_NONBLOCK);
        };
    }
    bool hasLine(const QString& fragment)
    {
        char buffer[4096];
        qsizetype count;
        while ((count = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
            m_text += QString::fromUtf8(buffer, count);
        return m_text.contains(fragment);
    }
    // Fills the pipe to the brim: the program's next write waits for a reader.
    void fill()
    {
        // An opening of its own: the child made the shared one blocking.
        const int writer = ::open(QByteArray("/proc/self/fd/" + QByteArray::number(m_pipe[1])).constData(),
                                  O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer < 0)
            return;
        const QByteArray chunk(4096, 'x');
        while (::write(writer, chunk.constData(), size_t(chunk.size())) > 0) {
        }
        const char byte = 'x';
        while (::write(writer, &byte, 1) == 1) {
        }
        ::close(writer);
    }

private:
    int m_pipe[2] = {-1, -1};
    QString m_text;
};

// Whether the process's main thread waits in a write to its standard output.
bool waitsInWriteToOutput(qint64 processId)
{
    QFile file(QStringLiteral("/proc/%1/syscall").arg(processId));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // "<number> <first argument> ...": write is 1 on x86-64, 64 on arm64.
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
#if defined(__x86_64__)
    const QByteArray write = "1";
#else
    const QByteArray write = "64";
#endif
    return fields.size() > 1 && fields[0] == write && fields[1] == "0x1";
}
// Signals within this time of the first are the same request as the first.
constexpr qint64 graceMs = 3000;
} // namespace

class QuitSignalE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void quitSignalsRunTheQuitRoad_data()
    {
        QTest::addColumn<int>("signalNumber");
        // 0: none.
        QTest::addColumn<int>("secondSignal");
        QTest::addColumn<int>("secondAfterMs");
        QTest::newRow("SIGTERM") << int(SIGTERM) << 0 << 0;
        QTest::newRow("SIGHUP") << int(SIGHUP) << 0 << 0;
        QTest::newRow("SIGINT") << int(SIGINT) << 0 << 0;
        QTest::newRow("log-out: TERM, HUP 20 ms later") << int(SIGTERM) << int(SIGHUP) << 20;
        QTest::newRow("closing terminal: HUP, HUP 5 ms later") << int(SIGHUP) << int(SIGHUP) << 5;
        QTest::newRow("TERM, TERM 50 ms later") << int(SIGTERM) << int(SIGTERM) << 50;
    }
    void quitSignalsRunTheQuitRoad()
    {
        QFETCH(int, signalNumber);
        QFETCH(int, secondSignal);
        QFETCH(int, secondAfterMs);
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        sandbox.writePreferences(
            CardoraSandbox::cardPreferences(QStringLiteral("Default"), QStringLiteral("Basic"), false).toJson());
        QTemporaryDir temporary;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        const auto cardora = sandbox.start(environment);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), test::waitLimitMs);
        LangChildWindow other(QStringLiteral("selected_text_window"), {QStringLiteral("a few words")});
        QString why;
        const QString editor = desktop::editorOver(other, &why);
        QVERIFY2(!editor.isEmpty(), qPrintable(why));
        const std::optional<QRect> before = desktop::windowGeometry(editor);
        QVERIFY(before);
        // Somewhere the editor has never been.
        const QPoint target(before->x() > 300 ? 40 : 420, before->y() > 300 ? 30 : 360);
        desktop::xdotool({QStringLiteral("windowmove"), editor, QString::number(target.x()), QString::number(target.y())});
        QTRY_VERIFY_WITH_TIMEOUT(desktop::windowGeometry(editor) && desktop::windowGeometry(editor)->topLeft() != before->topLeft(),
                                 test::waitLimitMs);
        const QPoint moved = desktop::windowGeometry(editor)->topLeft();

        // At once: the frame's write waits for the window to rest.
        const QString lockPath = sandbox.runtimeDirectory() + QStringLiteral("/cardora.lock");
        QVERIFY(QFile::exists(lockPath));
        QCOMPARE(::kill(pid_t(cardora->processId()), signalNumber), 0);
        if (secondSignal != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(secondAfterMs));
            QCOMPARE(::kill(pid_t(cardora->processId()), secondSignal), 0);
        }
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasExited(), test::waitLimitMs);
        QVERIFY2(!cardora->wasKilled(), qPrintable(QStringLiteral("killed by %1").arg(cardora->exitCode())));
        QCOMPARE(cardora->exitCode(), 0);
        // With both pending when cardora next runs, the kernel hands over
        // the lower number first: the quit names either of the pair.
        QVERIFY2(cardora->hasLine(QStringLiteral("👋 Quitting on signal %1").arg(signalNumber))
                     || (secondSignal != 0 && cardora->hasLine(QStringLiteral("👋 Quitting on signal %1").arg(secondSignal))),
                 qPrintable(cardora->lines().filter(QStringLiteral("Quitting")).join(u'\n')));
        // One request, heard once.
        QCOMPARE(cardora->lines().filter(QStringLiteral("👋 Quitting on signal")).size(), 1);
        QVERIFY(!QFile::exists(lockPath));

        const QJsonObject state = windowState(sandbox);
        // Qt's frame of the window and the window manager's may differ by the decoration.
        const QPoint stored(state.value(QStringLiteral("mainWindowX")).toInt(), state.value(QStringLiteral("mainWindowY")).toInt());
        QVERIFY2((stored - moved).manhattanLength() <= 40,
                 qPrintable(QStringLiteral("stored %1,%2, moved to %3,%4")
                                .arg(stored.x()).arg(stored.y()).arg(moved.x()).arg(moved.y())));
        QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // Started under nohup, or as a background job of a script: the signal
    // the shell ignored does not quit cardora; SIGTERM still does, cleanly.
    void aSignalIgnoredAtStartStaysIgnored_data()
    {
        QTest::addColumn<int>("ignored");
        QTest::newRow("nohup: SIGHUP") << int(SIGHUP);
        QTest::newRow("background job: SIGINT") << int(SIGINT);
    }
    void aSignalIgnoredAtStartStaysIgnored()
    {
        QFETCH(int, ignored);
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        CardoraProcess cardora;
        cardora.setChildSetUp([ignored] { ::signal(ignored, SIG_IGN); });
        cardora.start(CardoraSandbox::program(), sandbox.environment());
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("✅ Hotkeys registered")), test::waitLimitMs);

        QCOMPARE(::kill(pid_t(cardora.processId()), ignored), 0);
        // Pending together, the lower number is taken first: SIGTERM comes after it.
        QCOMPARE(::kill(pid_t(cardora.processId()), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasExited(), test::waitLimitMs);
        QVERIFY(!cardora.wasKilled());
        QCOMPARE(cardora.exitCode(), 0);
        // Whole lines: "signal 15" holds "signal 1".
        QVERIFY(cardora.lines().contains(QStringLiteral("👋 Quitting on signal %1").arg(SIGTERM)));
        QVERIFY(!cardora.lines().contains(QStringLiteral("👋 Quitting on signal %1").arg(ignored)));
    }

    // A quit that hangs (here on a full terminal) does not make a log-out
    // wait forever: a signal that comes after the grace ends cardora as the
    // default would.
    void aLaterSignalEndsAQuitThatHangs()
    {
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        HeldOutput output;
        QVERIFY(output.isOpen());
        CardoraProcess cardora;
        cardora.setChildSetUp(output.childSetUp());
        cardora.start(CardoraSandbox::program(), sandbox.environment());
        QTRY_VERIFY_WITH_TIMEOUT(output.hasLine(QStringLiteral("✅ Hotkeys registered")), test::waitLimitMs);

        output.fill();
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        QCOMPARE(::kill(pid_t(cardora.processId()), SIGTERM), 0);
        // The quit's first line waits for a reader that never comes.
        QTRY_VERIFY_WITH_TIMEOUT(waitsInWriteToOutput(cardora.processId()), test::waitLimitMs);
        QVERIFY(!cardora.hasExited());
        const qint64 left = graceMs + 500 - sinceFirst.elapsed();
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(left));
        QCOMPARE(::kill(pid_t(cardora.processId()), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasExited(), test::waitLimitMs);
        QVERIFY(cardora.wasKilled());
        QCOMPARE(cardora.exitCode(), int(SIGTERM));
    }
};

CARDORA_TEST(QuitSignalE2eTest)
#include "QuitSignalE2eTest.moc"
