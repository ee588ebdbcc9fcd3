#include "RoomAsNobody.h"
#include "TestRegistry.h"

#include "WaitLimit.h"

#include "base/KeptThreads.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>
#include <sys/resource.h>
#include <unistd.h>

using namespace cardora;

namespace {

// So long that a start whose refusal is not known at once fails the test
// by its own limit.
constexpr int neverMs = 600'000;

// Keeps Qt's pool with room for the threads the argument names, then does
// what a paint of a large picture does: a fill, a conversion and a smooth
// scaling, each split over that pool. Says what it kept, then leaves
// without tearing the pool down (a refused place is never freed).
int keepAtTheLimit(const QStringList& arguments)
{
    if (!test::roomForThreadsAsNobody(arguments.value(0).toInt()))
        return 3;
    QThreadPool& pool = *QThreadPool::globalInstance();
    const KeptThreads kept = keepThreads(pool, 4, neverMs);
    std::printf("arrived %d refused %d\n", kept.arrived, int(kept.refused));
    std::fflush(stdout);
    if (kept.arrived > 0) {
        QImage picture(4000, 3000, QImage::Format_RGB32);
        {
            QPainter painter(&picture);
            painter.fillRect(picture.rect(), QBrush(Qt::green, Qt::Dense4Pattern));
        }
        const QImage converted = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage scaled = converted.scaled(1600, 1200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        std::printf("drawn %dx%d\n", scaled.width(), scaled.height());
    }
    std::fflush(stdout);
    std::_Exit(0);
}

// What reached the handler that was there before the first keepThreads.
std::atomic<int> seenWarnings{0}, seenCriticals{0}, seenRefusals{0}, seenAfter{0};

void countMessage(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (message.startsWith(QLatin1String("QThread::start")))
        ++seenRefusals;
    else if (message == QLatin1String("after"))
        ++seenAfter;
    else if (type == QtWarningMsg)
        ++seenWarnings;
    else if (type == QtCriticalMsg)
        ++seenCriticals;
}

// Callers that keep the threads of a pool each, all at once, while another
// thread writes a warning and a critical message over and over; with room
// for so many pool threads as the argument names. Says what they kept and
// what reached the handler installed before them.
int keepTogether(const QStringList& arguments)
{
    constexpr int callers = 3;
    constexpr int threadsEach = 3;
    qInstallMessageHandler(countMessage);
    if (!test::roomForThreadsAsNobody(callers + 1 + arguments.value(0).toInt()))
        return 3;
    // Held until every caller is done: a thread that ended would make room
    // for one more.
    std::latch go(callers + 1), done(callers);
    std::atomic<int> working{callers};
    std::vector<KeptThreads> kept(callers);
    int written = 0;
    std::vector<std::thread> threads;
    try {
        for (int caller = 0; caller < callers; ++caller)
            threads.emplace_back([&, caller] {
                go.arrive_and_wait();
                kept[caller] = keepThreads(*new QThreadPool, threadsEach, neverMs);
                --working;
                done.arrive_and_wait();
            });
        threads.emplace_back([&] {
            go.arrive_and_wait();
            // At least a few, so that some are written while no watch lives.
            for (; working.load() > 0 || written < 100; ++written) {
                qWarning("written");
                qCritical("written");
            }
        });
    } catch (const std::system_error&) {
        // Threads made wait at the gate for ever.
        std::_Exit(4);
    }
    for (std::thread& thread : threads)
        thread.join();
    qWarning("after");
    int arrived = 0;
    for (const KeptThreads& one : kept) {
        std::printf("%s ", one.refused ? "refused" : one.arrived == threadsEach ? "all" : "short");
        arrived += one.arrived;
    }
    std::printf("arrived %d\nwritten %d warnings %d criticals %d refusals %d after %d\n", arrived, written,
                seenWarnings.load(), seenCriticals.load(), seenRefusals.load(), seenAfter.load());
    std::fflush(stdout);
    std::_Exit(0);
}

// Logging rules a user may run with, and whether they let the default
// category's warnings and criticals through (a refused thread is written
// as a critical message).
struct Rules {
    const char* name;
    QString environment; // QT_LOGGING_RULES
    QString file;        // a qtlogging.ini in the user's configuration
    bool warnings;
    bool criticals;
};

const Rules everyRules[] = {
    {"no rules", {}, {}, true, true},
    {"*.warning=false", QStringLiteral("*.warning=false"), {}, false, true},
    {"default.critical=false", QStringLiteral("default.critical=false"), {}, true, false},
    {"*=false", QStringLiteral("*=false"), {}, false, false},
    {"qtlogging.ini", {}, QStringLiteral("[Rules]\n*.critical=false\ndefault.warning=false\n"), false, false},
};

// Runs a child mode of this test with the rules given; its configuration
// folder is folder.
bool runChild(QProcess& child, const QTemporaryDir& folder, const QStringList& arguments, const QString& environment,
              const QString& file)
{
    QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
    variables.remove(QStringLiteral("QT_LOGGING_RULES"));
    variables.remove(QStringLiteral("QT_LOGGING_CONF"));
    if (!environment.isEmpty())
        variables.insert(QStringLiteral("QT_LOGGING_RULES"), environment);
    variables.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path());
    if (!file.isEmpty()) {
        if (!QDir(folder.path()).mkpath(QStringLiteral("QtProject")))
            return false;
        QSaveFile ini(folder.filePath(QStringLiteral("QtProject/qtlogging.ini")));
        if (!ini.open(QIODevice::WriteOnly) || ini.write(file.toUtf8()) < 0 || !ini.commit())
            return false;
    }
    child.setProcessEnvironment(variables);
    child.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--child")} + arguments);
    return child.waitForFinished(4 * test::waitLimitMs);
}

} // namespace

CARDORA_TEST_CHILD(keepAtTheLimit, keepAtTheLimit)
CARDORA_TEST_CHILD(keepTogether, keepTogether)

// A pool that keeps its threads from the start: a thread the system will
// not make is known when it is refused, never waited for, and what is split
// over the pool afterwards needs no thread made then.
class KeptThreadsTest : public QObject {
    Q_OBJECT
private slots:
    void aRefusedThreadIsKnownAtOnce_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<int>("arrived");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("shown");
        struct Room {
            const char* name;
            int room, arrived;
            bool refused;
        };
        const Room rooms[] = {{"no room", 0, 0, true}, {"room for two", 2, 2, true}, {"room for all", 16, 4, false}};
        for (const Rules& rules : everyRules)
            for (const Room& room : rooms)
                QTest::addRow("%s, %s", room.name, rules.name) << room.room << room.arrived << room.refused
                                                               << rules.environment << rules.file << rules.criticals;
    }
    void aRefusedThreadIsKnownAtOnce()
    {
        QFETCH(int, room);
        QFETCH(int, arrived);
        QFETCH(bool, refused);
        QFETCH(QString, environment);
        QFETCH(QString, file);
        QFETCH(bool, shown);
        if (::geteuid() != 0)
            QSKIP("Only root starts a child as nobody with a limit of its own");
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess child;
        QVERIFY(runChild(child, folder, {QStringLiteral("keepAtTheLimit"), QString::number(room)}, environment, file));
        const QString said = QString::fromUtf8(child.readAllStandardOutput());
        const QString written = QString::fromUtf8(child.readAllStandardError());
        const QString described = said + written;
        if (child.exitCode() == 3)
            QSKIP("This kernel makes no user namespace for nobody");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("arrived %1 refused %2\n").arg(arrived).arg(int(refused))),
                 qPrintable(described));
        if (arrived > 0)
            QVERIFY2(said.contains(QStringLiteral("drawn 1600x1200")), qPrintable(described));
        // What the user's rules hide stays hidden, what they show is shown.
        QCOMPARE(written.contains(QStringLiteral("QThread::start")), refused && shown);
    }

    // Callers on several threads at once, each on its own pool, while a
    // third writes messages: each knows its own refusals and none other's,
    // all return, and the handler before them gets each message that the
    // user's rules let through once, and none that they hide.
    void callersAtOnceKnowTheirOwnRefusals_data()
    {
        QTest::addColumn<int>("room");
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("warnings");
        QTest::addColumn<bool>("criticals");
        const std::pair<const char*, int> rooms[] = {{"room for four", 4}, {"room for all", 16}};
        for (const Rules& rules : everyRules)
            for (const auto& [name, room] : rooms)
                QTest::addRow("%s, %s", name, rules.name)
                    << room << rules.environment << rules.file << rules.warnings << rules.criticals;
    }
    void callersAtOnceKnowTheirOwnRefusals()
    {
        QFETCH(int, room);
        QFETCH(QString, environment);
        QFETCH(QString, file);
        QFETCH(bool, warnings);
        QFETCH(bool, criticals);
        if (::geteuid() != 0)
            QSKIP("Only root starts a child as nobody with a limit of its own");
        const QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess child;
        QVERIFY(runChild(child, folder, {QStringLiteral("keepTogether"), QString::number(room)}, environment, file));
        const QString said = QString::fromUtf8(child.readAllStandardOutput());
        const QString described = said + QString::fromUtf8(child.readAllStandardError());
        if (child.exitCode() == 3)
            QSKIP("This kernel makes no user namespace for nobody");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(described));
        const QStringList lines = said.split(u'\n');
        QVERIFY2(lines.size() >= 2, qPrintable(described));
        // A call is short only by a refusal it was told of; every thread
        // the room allows was made, so no refusal was taken for another's.
        const QStringList calls = lines.at(0).split(u' ');
        QVERIFY2(calls.size() == 5 && !calls.contains(QStringLiteral("short")), qPrintable(described));
        const int refusedCalls = int(calls.count(QStringLiteral("refused")));
        QCOMPARE(calls.at(4).toInt(), std::min(room, 9));
        QCOMPARE(refusedCalls > 0, room < 9);
        const QStringList seen = lines.at(1).split(u' ');
        QVERIFY2(seen.size() == 10, qPrintable(described));
        const int written = seen.at(1).toInt();
        QCOMPARE(seen.at(3).toInt(), warnings ? written : 0);
        QCOMPARE(seen.at(5).toInt(), criticals ? written : 0);
        QCOMPARE(seen.at(7).toInt(), criticals ? refusedCalls : 0);
        QCOMPARE(seen.at(9).toInt(), warnings ? 1 : 0);
    }
};

CARDORA_TEST(KeptThreadsTest)
#include "KeptThreadsTest.moc"
