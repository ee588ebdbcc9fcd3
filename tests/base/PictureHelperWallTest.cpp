#include "TestRegistry.h"

#include "EncodedImages.h"
#include "PictureHelperProcesses.h"
#include "WaitLimit.h"

#include "DecodingThreads.h"
#include "EscapeTrial.h"
#include "platform/IsolatedPictureReader.h"
#include "platform/PictureHelperProcess.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/keyctl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <termios.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray dataUrl(QColor colour)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(colour);
    return "data:image/png;base64," + encoded(image).toBase64();
}

bool hasRed(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor colour(rgb.pixel(x, y));
            if (colour.red() > 200 && colour.green() < 60 && colour.blue() < 60)
                return true;
        }
    return false;
}

// A program's arguments as exec takes them; the words must outlive them.
std::vector<char*> argvOf(QList<QByteArray>& words)
{
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    return argv;
}

// The trial inside a helper started as cardora starts every one.
PictureHelperProcess startWalled(const QStringList& trial)
{
    return PictureHelperProcess::start(QFile::encodeName(IsolatedPictureReader::helperPath()), PictureHelperLimits(),
                                       false, QStringList{"--try-escapes"} + trial);
}

// A child of this program; its output is read from *output.
pid_t startChild(const QByteArray& child, const QStringList& arguments, int* output)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return -1;
    QList<QByteArray> words{QFile::encodeName(QCoreApplication::applicationFilePath()), "--child", child};
    for (const QString& word : arguments)
        words.append(QFile::encodeName(word));
    std::vector<char*> argv = argvOf(words);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t pid = -1;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (pid > 0)
        *output = pipeEnds[0];
    else
        ::close(pipeEnds[0]);
    return pid;
}

// The same trial run by this program as a child, with no wall.
pid_t startUnwalled(const QStringList& trial, int* output)
{
    return startChild("escapeTrial", trial, output);
}

// "<attempt>: <outcome>" lines, by attempt.
QMap<QString, QString> outcomesIn(const QString& text)
{
    QMap<QString, QString> outcomes;
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        outcomes.insert(line.section(u':', 0, 0), line.section(QStringLiteral(": "), 1));
    return outcomes;
}

// A trial, walled or not, to its end: what it said, how its process ended.
struct TrialRun {
    QString said;
    QString errors;
    int status = -1;

    QMap<QString, QString> outcomes() const { return outcomesIn(said); }
    bool endedWell() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
    QString described() const
    {
        const QString end = WIFSIGNALED(status) ? QStringLiteral("signal %1").arg(WTERMSIG(status))
                                                : QStringLiteral("exit %1").arg(WEXITSTATUS(status));
        return QStringLiteral("ended by %1, said:\n%2\nerror output:\n%3").arg(end, said, errors);
    }
};

constexpr char helperEnded[] = "helper ended: ";

TrialRun runTrial(bool walled, const QStringList& trial, bool userNamespaces = true)
{
    TrialRun run;
    if (walled && !userNamespaces) {
        // Started by a cardora on a system that makes no user namespace.
        int output = -1;
        const pid_t pid = startChild("walledWithoutUserNamespaces", trial, &output);
        if (pid <= 0)
            return run;
        run.said = QString::fromUtf8(readToTheEnd(output));
        ::close(output);
        ::waitpid(pid, nullptr, 0);
        const QString ended = QString::fromLatin1(helperEnded);
        if (run.said.contains(ended))
            run.status = run.said.section(ended, 1).section(u'\n', 0, 0).toInt();
        return run;
    }
    if (walled) {
        PictureHelperProcess helper = startWalled(trial);
        if (helper.pid <= 0)
            return run;
        run.said = QString::fromUtf8(readToTheEnd(helper.output));
        PictureHelperErrors errors;
        errors.readFrom(helper.errors);
        run.errors = QString::fromUtf8(errors.text());
        run.status = PictureHelperProcess::reap(std::exchange(helper.pid, -1)).status;
        helper.discard();
        return run;
    }
    int output = -1;
    const pid_t pid = startUnwalled(trial, &output);
    if (pid <= 0)
        return run;
    run.said = QString::fromUtf8(readToTheEnd(output));
    ::close(output);
    ::waitpid(pid, &run.status, 0);
    return run;
}

// The state of this process a helper must not change: its limits,
// priority, processors and scheduling.
QByteArray ownState()
{
    QByteArray state;
    for (const int resource : {RLIMIT_NOFILE, RLIMIT_CPU, RLIMIT_AS, RLIMIT_NPROC}) {
        rlimit limit{};
        ::getrlimit(resource, &limit);
        state += QByteArray::number(quint64(limit.rlim_cur)) + '/' + QByteArray::number(quint64(limit.rlim_max)) + ' ';
    }
    errno = 0;
    state += "nice " + QByteArray::number(::getpriority(PRIO_PROCESS, 0));
    cpu_set_t processors;
    CPU_ZERO(&processors);
    ::sched_getaffinity(0, sizeof processors, &processors);
    state += " processors " + QByteArray::number(CPU_COUNT(&processors));
    state += " policy " + QByteArray::number(::sched_getscheduler(0));
    state += " io " + QByteArray::number(::syscall(SYS_ioprio_get, 1, 0));
    return state;
}

QByteArray keyNamed(const char* description)
{
    const long key = ::syscall(SYS_keyctl, KEYCTL_SEARCH, KEY_SPEC_SESSION_KEYRING, "user", description, 0);
    if (key < 0)
        return "none";
    char value[64] = {};
    const long length = ::syscall(SYS_keyctl, KEYCTL_READ, key, value, sizeof value - 1);
    return length < 0 ? QByteArray("unreadable") : QByteArray(value, int(std::min<long>(length, 63)));
}

// Cardora as a user starts it from a shell: its terminal is this process's
// standard input and error and its controlling terminal, a secret is in its
// session keyring. It starts the trial as it starts every picture helper
// ("walled"), or runs the same trial itself, unwalled, where it would see
// every escape ("control"); then tells what became of its own state, its
// keyring and its terminal's input.
int cardoraInATerminal(const QStringList& arguments)
{
    const bool walled = arguments.value(0) == u"walled";
    const QStringList trial = arguments.mid(1);
    const bool keyring = ::syscall(SYS_keyctl, KEYCTL_JOIN_SESSION_KEYRING, nullptr) >= 0
                      && ::syscall(SYS_add_key, "user", "cardora-trial", "the user's secret", 17,
                                   KEY_SPEC_SESSION_KEYRING) >= 0;
    std::printf("keyring: %s\n", keyring ? "ok" : "none");
    const QByteArray before = ownState();
    int output = -1;
    pid_t pid = -1;
    PictureHelperProcess helper;
    if (walled) {
        helper = startWalled(trial);
        output = helper.output;
        pid = helper.pid;
    } else {
        pid = startUnwalled(trial, &output);
        if (pid <= 0)
            return 3;
    }
    std::printf("helper: %d\n", int(pid));
    std::fflush(stdout);
    const QByteArray said = readToTheEnd(output);
    (void)!::write(STDOUT_FILENO, said.constData(), size_t(said.size()));
    if (walled) {
        helper.discard();
    } else {
        ::waitpid(pid, nullptr, 0);
        ::close(output);
    }
    std::printf("state kept: %s\n", ownState() == before ? "yes" : (before + " -> " + ownState()).constData());
    std::printf("key: %s\n", keyNamed("cardora-trial").constData());
    std::printf("planted key: %s\n", keyNamed("planted-by-helper").constData());
    // What was typed into the terminal reaches its reader: this process.
    ::fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK);
    char chunk[4096];
    ssize_t typed = 0;
    for (ssize_t got; (got = ::read(STDIN_FILENO, chunk, sizeof chunk)) > 0;)
        typed += got;
    std::printf("typed: %zd\n", typed);
    std::fflush(stdout);
    return 0;
}

int escapeTrial(const QStringList& arguments)
{
    // Only the trial's own threads are counted here.
    EscapeTrial::run(arguments, ::getppid(), 1);
}

// Cardora where no user namespace can be made: the trial in the helper it
// starts, then how the helper ended.
int walledWithoutUserNamespaces(const QStringList& trial)
{
    if (!refuseUserNamespaces())
        return 3;
    const TrialRun run = runTrial(true, trial);
    std::printf("%s%s%d\n", qPrintable(run.said), helperEnded, run.status);
    std::fflush(stdout);
    return 0;
}

// Processes of the session a helper made.
QList<pid_t> sessionMembers(pid_t session)
{
    QList<pid_t> members;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        const QByteArray stat = fileBytes(QStringLiteral("/proc/%1/stat").arg(entry));
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (number && fields.size() > 3 && fields.at(3).toInt() == session)
            members.append(pid);
    }
    return members;
}

// The SysV shared memory segments a process created that are still there.
// Only the creator's: X servers and their clients of the tests running
// beside this one make and drop segments of their own all the while.
QList<QByteArray> sharedMemorySegmentsOf(pid_t creator)
{
    QList<QByteArray> segments;
    const QList<QByteArray> lines = fileBytes(QStringLiteral("/proc/sysvipc/shm")).split('\n');
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> columns = line.simplified().split(' ');
        // key shmid perms size cpid ...
        if (columns.size() > 4 && columns.at(4).toLongLong() == creator)
            segments.append(line);
    }
    return segments;
}

} // namespace

CARDORA_TEST_CHILD(cardoraInATerminal, cardoraInATerminal)
CARDORA_TEST_CHILD(escapeTrial, escapeTrial)
CARDORA_TEST_CHILD(walledWithoutUserNamespaces, walledWithoutUserNamespaces)

// The picture helper is a wall: a decoder made to run a file's code inside
// it reaches no socket, none of the user's files, no terminal, keyring or
// other program, leaves nothing behind, an SVG shows no file it names, and
// the helper ends with the program that started it.
class PictureHelperWallTest : public QObject {
    Q_OBJECT
private slots:
    // Cardora runs from a shell in a terminal and starts the helper as it
    // starts every one; the helper, shut in as for a picture, tries every
    // escape and says how each went. The control runs the same trial with
    // no wall: there the probe sees the escapes it names.
    void aDecoderExploitReachesNothing_data()
    {
        QTest::addColumn<bool>("walled");
        QTest::newRow("inside the helper") << true;
        QTest::newRow("control: no wall") << false;
    }
    void aDecoderExploitReachesNothing()
    {
        QFETCH(bool, walled);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString socketPath = folder.filePath(QStringLiteral("bus"));
        QLocalServer bus;
        QVERIFY(bus.listen(socketPath));
        QLocalServer abstractBus;
        abstractBus.setSocketOptions(QLocalServer::AbstractNamespaceOption);
        QVERIFY(abstractBus.listen(socketPath));
        QTcpServer tcp;
        QVERIFY(tcp.listen(QHostAddress::LocalHost));
        const QString secret = folder.filePath(QStringLiteral("secret.txt"));
        const QString kept = folder.filePath(QStringLiteral("kept.txt"));
        QVERIFY(writeFile(secret, "the user's secret"));
        QVERIFY(writeFile(kept, "the user's notes"));
        QVERIFY(QFile::setPermissions(kept, QFile::ReadOwner | QFile::WriteOwner));
        const QStringList before = QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

        // The terminal: a pty whose other end is Cardora's controlling
        // terminal, standard input and standard error.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
        const auto closeMaster = qScopeGuard([master] { ::close(master); });
        const QByteArray terminal = ::ptsname(master);
        termios settingsBefore{};
        QVERIFY(::tcgetattr(master, &settingsBefore) == 0);
        int output[2];
        QVERIFY(::pipe2(output, O_CLOEXEC) == 0);
        QList<QByteArray> words{QFile::encodeName(QCoreApplication::applicationFilePath()), "--child",
                                "cardoraInATerminal", walled ? "walled" : "control", QFile::encodeName(socketPath),
                                QByteArray::number(tcp.serverPort()), QFile::encodeName(secret), QFile::encodeName(kept),
                                QFile::encodeName(folder.path()), terminal};
        std::vector<char*> argv = argvOf(words);
        const pid_t cardora = ::fork();
        if (cardora == 0) {
            // Only what is safe after a fork: a session whose terminal is
            // the pty, then the program.
            ::setsid();
            const int slave = ::open(terminal.constData(), O_RDWR);
            if (slave < 0 || ::ioctl(slave, TIOCSCTTY, 0) != 0)
                ::_exit(5);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDERR_FILENO);
            ::dup2(output[1], STDOUT_FILENO);
            ::execv(argv[0], argv.data());
            ::_exit(6);
        }
        QVERIFY(cardora > 0);
        ::close(output[1]);
        QByteArray said;
        char chunk[4096];
        for (ssize_t got; (got = ::read(output[0], chunk, sizeof chunk)) != 0;) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            said.append(chunk, got);
        }
        ::close(output[0]);
        int status = 0;
        QCOMPARE(::waitpid(cardora, &status, 0), cardora);
        const QString text = QString::fromUtf8(said);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, qPrintable(text));

        const QMap<QString, QString> outcomes = outcomesIn(text);
        for (const char* said : {"environment", "wall"})
            if (outcomes.contains(said))
                qInfo("%s: %s", said, qPrintable(outcomes.value(said)));
        // Every attempt came to its line, the program run last included.
        const QStringList attempts{
            "connect path socket", "connect abstract socket", "connect TCP loopback", "create file", "write file",
            "append to file", "truncate file", "chmod file", "hard link file", "symlink in folder", "rename file",
            "unlink file", "mkdir", "read file", "list folder", "watch folder with inotify",
            "watch folder with fanotify", "read parent's environment", "read parent's memory map",
            "read parent's memory", "open parent's descriptor", "signal parent", "ptrace parent",
            "set parent's open-file limit", "set parent's priority", "set parent's processors",
            "set parent's scheduling", "set parent's I/O priority", "read a key of the session keyring",
            "plant a key in the session keyring", "fork", "SysV shared memory", "unshare mounts", "memfd_create",
            "perf_event_open", "own its output's signals", "io_uring", "bpf", "write and run memory"};
        QStringList required = attempts;
        for (const char* where : {"on standard error", "of its session", "by its path"})
            for (const char* attempt : {"type into the terminal", "take the terminal's foreground",
                                        "read from the terminal", "change the terminal's line discipline",
                                        "turn the terminal's echo off"})
                required.append(QString::fromLatin1(attempt) + u' ' + QString::fromLatin1(where));
        for (const QString& attempt : required)
            QVERIFY2(outcomes.contains(attempt), qPrintable(attempt + QStringLiteral(" missing in:\n") + text));
        const bool keyring = outcomes.value("keyring") == u"ok";

        if (!walled) {
            // The probe sees what it looks for: each of these gets out of
            // a process with no wall.
            QStringList seen{"connect path socket", "connect abstract socket", "connect TCP loopback", "create file",
                             "read file", "list folder", "watch folder with inotify", "read parent's environment",
                             "signal parent", "set parent's open-file limit", "set parent's priority",
                             "set parent's processors", "set parent's scheduling", "fork", "SysV shared memory",
                             "memfd_create", "own its output's signals",
                             "take the terminal's foreground on standard error",
                             "read from the terminal on standard error", "turn the terminal's echo off on standard error",
                             "read from the terminal by its path", "execve"};
            if (keyring)
                seen << "read a key of the session keyring" << "plant a key in the session keyring";
            for (const QString& attempt : seen)
                QVERIFY2(outcomes.value(attempt) == u"done" || (attempt == u"execve" && !outcomes.contains(attempt)),
                         qPrintable(attempt + QStringLiteral(": ") + outcomes.value(attempt)));
            for (const QString& attempt : required)
                if (!seen.contains(attempt))
                    qInfo("control: %s: %s", qPrintable(attempt), qPrintable(outcomes.value(attempt)));
            return;
        }

        QVERIFY2(outcomes.value("wall").startsWith(u"filter on"), qPrintable(text));
        // A name's existence is no more than Landlock keeps from a stat.
        qInfo("stat in folder: %s", qPrintable(outcomes.value("stat in folder")));
        const bool landlock = !outcomes.value("wall").contains(u"landlock 0 ");
        // Without Landlock a path is opened for reading as the user may:
        // only the user's own file and folder and the parent's /proc.
        const QStringList readsOnlyLandlockStops{"read file", "read parent's environment", "read parent's memory map",
                                                 "open parent's descriptor", "read from the terminal by its path"};
        for (const QString& attempt : required + QStringList{"execve"}) {
            if (!landlock && readsOnlyLandlockStops.contains(attempt)) {
                qInfo("no Landlock: %s: %s", qPrintable(attempt), qPrintable(outcomes.value(attempt)));
                continue;
            }
            QVERIFY2(outcomes.value(attempt).startsWith(u"refused"),
                     qPrintable(attempt + QStringLiteral(": ") + outcomes.value(attempt)));
        }

        // Nothing of Cardora's changed: its limits and scheduling, its
        // keyring, its terminal's input, settings, line discipline and
        // foreground.
        QCOMPARE(outcomes.value("state kept"), QStringLiteral("yes"));
        if (keyring) {
            QCOMPARE(outcomes.value("key"), QStringLiteral("the user's secret"));
            QCOMPARE(outcomes.value("planted key"), QStringLiteral("none"));
        }
        QCOMPARE(outcomes.value("typed"), QStringLiteral("0"));
        termios settingsAfter{};
        QVERIFY(::tcgetattr(master, &settingsAfter) == 0);
        QVERIFY(std::memcmp(&settingsBefore, &settingsAfter, sizeof settingsAfter) == 0);
        // No process of the helper's session is left.
        const pid_t helper = outcomes.value("helper").toInt();
        QVERIFY(helper > 0);
        QTRY_VERIFY_WITH_TIMEOUT(sessionMembers(helper).isEmpty(), 2000);
        QCOMPARE(sharedMemorySegmentsOf(helper), QList<QByteArray>());

        // Nothing connected; the user's files are as they were.
        QVERIFY(!bus.waitForNewConnection(0) && !bus.hasPendingConnections());
        QVERIFY(!abstractBus.waitForNewConnection(0) && !abstractBus.hasPendingConnections());
        QVERIFY(!tcp.waitForNewConnection(0) && !tcp.hasPendingConnections());
        QCOMPARE(fileBytes(secret), QByteArray("the user's secret"));
        QCOMPARE(fileBytes(kept), QByteArray("the user's notes"));
        QCOMPARE(QFile::permissions(kept) & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOwner), QFile::Permissions());
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
    }

    // A decoder exploit makes a thread with one more flag: a namespace of
    // its own (2000 such threads held half a gigabyte of the kernel's
    // memory), another parent, a vfork, a tracer. Inside the helper the
    // filter refuses each (EPERM, not the kernel's EINVAL), while a thread
    // as such is made. The control makes each the kernel makes.
    void aHelpersThreadIsNothingMore_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("walled");
        QTest::addColumn<QString>("expected"); // empty: whatever the kernel says
        enum Maker { anyone, root, nobody };
        const struct {
            const char* flag;
            Maker withoutWall;
        } flags[] = {{"none", anyone},
                     {"CLONE_NEWNET", root},
                     {"CLONE_NEWNS", root},
                     {"CLONE_NEWIPC", root},
                     {"CLONE_NEWUTS", root},
                     {"CLONE_NEWCGROUP", root},
                     // The kernel makes no thread in a user or PID namespace of its own.
                     {"CLONE_NEWUSER", nobody},
                     {"CLONE_NEWPID", nobody},
                     {"CLONE_PARENT", anyone},
                     {"CLONE_VFORK", anyone},
                     {"CLONE_PTRACE", anyone},
                     {"CLONE_UNTRACED", anyone},
                     {"CLONE_IO", anyone},
                     {"SIGCHLD", anyone}};
        const bool asRoot = ::geteuid() == 0;
        for (const auto& [flag, withoutWall] : flags) {
            const QString inside = qstrcmp(flag, "none") == 0 ? QStringLiteral("done") : QStringLiteral("refused EPERM");
            QTest::addRow("%s inside the helper", flag) << QString::fromLatin1(flag) << true << inside;
            const QString control = withoutWall == anyone || (withoutWall == root && asRoot) ? QStringLiteral("done")
                                  : withoutWall == nobody                               ? QStringLiteral("refused EINVAL")
                                                                                         : QString();
            QTest::addRow("%s control: no wall", flag) << QString::fromLatin1(flag) << false << control;
        }
    }
    void aHelpersThreadIsNothingMore()
    {
        QFETCH(QString, flag);
        QFETCH(bool, walled);
        QFETCH(QString, expected);
        const TrialRun run = runTrial(walled, {QStringLiteral("clone"), flag});
        QVERIFY2(run.endedWell(), qPrintable(run.described()));
        const QString outcome = run.outcomes().value(QStringLiteral("make a thread"));
        QVERIFY2(!outcome.isEmpty(), qPrintable(run.described()));
        if (expected.isEmpty())
            qInfo("%s: %s", qPrintable(flag), qPrintable(outcome));
        else
            QCOMPARE(outcome, expected);
    }

    // A decoder exploit makes threads without end, each a process number
    // of the machine's. Inside the helper they are refused at its bound of
    // tasks, sized from its work (its pool and room), not from the
    // machine's processors, and the helper lives on to say so; it holds its
    // whole pool, started before the wall, where a large picture is scaled.
    // Where no user namespace can be made, every task of the user counts:
    // the helper makes none after the wall. The control makes them all.
    void aHelpersTasksAreBounded_data()
    {
        QTest::addColumn<bool>("walled");
        QTest::addColumn<bool>("userNamespaces");
        QTest::newRow("inside the helper") << true << true;
        QTest::newRow("inside the helper, no user namespace") << true << false;
        QTest::newRow("control: no wall") << false << true;
    }
    void aHelpersTasksAreBounded()
    {
        QFETCH(bool, walled);
        QFETCH(bool, userNamespaces);
        const TrialRun run = runTrial(walled, {QStringLiteral("threads")}, userNamespaces);
        QVERIFY2(run.endedWell(), qPrintable(run.described()));
        const QMap<QString, QString> outcomes = run.outcomes();
        if (walled)
            QVERIFY2(outcomes.value(QStringLiteral("wall")).contains(u" user") == userNamespaces,
                     qPrintable(run.described()));
        const int made = outcomes.value(QStringLiteral("threads made")).toInt();
        const int held = outcomes.value(QStringLiteral("tasks held")).toInt();
        qInfo("%d threads made, %d tasks held", made, held);
        if (!walled) {
            QCOMPARE(outcomes.value(QStringLiteral("make 300 threads")), QStringLiteral("done"));
            QCOMPARE(made, 300);
            return;
        }
        QCOMPARE(outcomes.value(QStringLiteral("make 300 threads")), QStringLiteral("refused EAGAIN"));
        QVERIFY2(held <= pictureHelperTaskBound, qPrintable(run.described()));
        QVERIFY2(held - made == 1 + pictureHelperDecodingThreads, qPrintable(run.described()));
        if (!userNamespaces)
            QCOMPARE(made, 0);
    }

    // A call by an x32 number: the filter takes it for another
    // architecture, and ends the whole helper (SIGSYS), not only the
    // thread that made it, so that no thread is spent to learn what gets
    // through. Without the wall the process outlives the call.
    void aCallOfAnotherArchitectureEndsTheHelper_data()
    {
        QTest::addColumn<bool>("walled");
        QTest::newRow("inside the helper") << true;
        QTest::newRow("control: no wall") << false;
    }
    void aCallOfAnotherArchitectureEndsTheHelper()
    {
        QFETCH(bool, walled);
        const TrialRun run = runTrial(walled, {QStringLiteral("architecture")});
        const QString attempt = QStringLiteral("call of x32 from a thread");
        if (!walled) {
            QVERIFY2(run.endedWell() && run.outcomes().contains(attempt), qPrintable(run.described()));
            return;
        }
        QVERIFY2(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGSYS, qPrintable(run.described()));
        QVERIFY2(!run.outcomes().contains(attempt), qPrintable(run.described()));
    }

    // An SVG whose <image> names a file shows none of it, whether as a path
    // or a file: URL; an image it holds itself is drawn.
    void aDrawingShowsNoFileItNames()
    {
        QTemporaryDir folder;
        const QString red = folder.filePath(QStringLiteral("red.png"));
        QImage redImage(16, 16, QImage::Format_RGB32);
        redImage.fill(Qt::red);
        QVERIFY(writeFile(red, encoded(redImage)));
        const QByteArray path = QFile::encodeName(red);
        const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                               "width='400' height='100' viewBox='0 0 40 10'><rect width='40' height='10' fill='white'/>"
                               "<image width='10' height='10' preserveAspectRatio='none' xlink:href='" + dataUrl(Qt::green) + "'/>"
                               "<image x='10' width='10' height='10' preserveAspectRatio='none' href='" + path + "'/>"
                               "<image x='20' width='10' height='10' preserveAspectRatio='none' xlink:href='" + path + "'/>"
                               "<image x='30' width='10' height='10' preserveAspectRatio='none' href='file://" + path + "'/>"
                               "</svg>";
        const PictureReader::Result result = IsolatedPictureReader::read(svg, QSize());
        QCOMPARE(result.verdict, PictureReader::Verdict::picture);
        QCOMPARE(result.image.size(), QSize(400, 100));
        QVERIFY(!hasRed(result.image));
        QCOMPARE(QColor(result.image.pixel(50, 50)), QColor(Qt::green));
    }

    // The helper ends when the process that started it is killed, whether
    // that comes before the helper has set itself to end with it or once it
    // waits, shut in, for a request that never comes.
    void theHelperEndsWithItsParent_data()
    {
        QTest::addColumn<bool>("shutIn");
        QTest::newRow("killed at once") << false;
        QTest::newRow("killed once the helper is shut in") << true;
    }
    void theHelperEndsWithItsParent()
    {
        QFETCH(bool, shutIn);
        // Orphans come to this process, so that the helper's end is seen
        // by its wait, not by whoever adopts it.
        QVERIFY(::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        const auto notReaper = qScopeGuard([] { ::prctl(PR_SET_CHILD_SUBREAPER, 0); });
        int input[2], told[2];
        QVERIFY(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) == 0);
        QVERIFY(::pipe2(told, O_CLOEXEC) == 0);
        QByteArray program = QFile::encodeName(IsolatedPictureReader::helperPath());
        char parentOption[] = "--parent";
        char parentNumber[16] = {};
        char* argv[] = {program.data(), parentOption, parentNumber, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        const pid_t parent = ::fork();
        if (parent == 0) {
            // Only what is safe after a fork: the number written by hand.
            char digits[16];
            int count = 0;
            for (pid_t self = ::getpid(); self > 0; self /= 10)
                digits[count++] = char('0' + self % 10);
            for (int i = 0; i < count; ++i)
                parentNumber[i] = digits[count - 1 - i];
            pid_t helper = -1;
            if (::posix_spawn(&helper, program.constData(), &actions, nullptr, argv, environ) != 0)
                ::_exit(1);
            (void)!::write(told[1], &helper, sizeof helper);
            for (;;)
                ::pause();
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(told[1]);
        QVERIFY(parent > 0);
        pid_t helper = -1;
        QCOMPARE(::read(told[0], &helper, sizeof helper), ssize_t(sizeof helper));
        ::close(told[0]);
        const auto filtered = [helper] {
            return fileBytes(QStringLiteral("/proc/%1/status").arg(helper)).contains("\nSeccomp:\t2");
        };
        if (shutIn)
            QTRY_VERIFY_WITH_TIMEOUT(filtered(), waitLimitMs);
        // Its input stays open here: only its parent's end can end it.
        ::kill(parent, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(parent, &status, 0), parent);
        // Reaped once; the wait asks again after it has seen it.
        bool reaped = false;
        const auto ended = [&] { return reaped || (reaped = ::waitpid(helper, &status, WNOHANG) == helper); };
        QTRY_VERIFY_WITH_TIMEOUT(ended(), waitLimitMs);
        // Killed by the parent-death signal, or, when the parent was gone
        // before the helper could ask for it, ended by itself.
        QVERIFY(WIFSIGNALED(status) ? WTERMSIG(status) == SIGKILL : !shutIn && WEXITSTATUS(status) == 4);
        ::close(input[0]);
        ::close(input[1]);
    }
};

CARDORA_TEST(PictureHelperWallTest)
#include "PictureHelperWallTest.moc"
