#include "TestRegistry.h"

#include "FlatJpeg.h"
#include "PictureHelperRun.h"
#include "WaitLimit.h"

#include "DecodingThreads.h"

#include <QProcess>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {

using Setup = PictureHelperRun::Setup;

const QSize twelveMegapixels(4000, 3000);
const QSize fiftyMegapixels(8660, 5774);

// The helper made to see so many processors; a large picture's allocator
// set as the app sets it.
Setup seeing(int processors)
{
    Setup setup;
    setup.variables = {"LD_PRELOAD=" CARDORA_TEST_PROCESSORS_LIBRARY,
                       "CARDORA_TEST_PROCESSORS=" + QByteArray::number(processors),
                       "GLIBC_TUNABLES=glibc.malloc.hugetlb=1"};
    // A loaded machine reads a large picture within this.
    setup.limits.wallMilliseconds = 120'000;
    return setup;
}

PictureRequest requestFor(const QString& road)
{
    PictureRequest request;
    if (road == u"fit") {
        request.road = PictureRequest::Road::fit;
        request.bound = QSize(1600, 1200);
    }
    return request;
}

// Supplementary groups of ten digits, as a directory service hands out.
std::vector<gid_t> tenDigitGroups(int count)
{
    std::vector<gid_t> groups;
    for (int i = 0; i < count; ++i)
        groups.push_back(gid_t(1'000'000'000 + i));
    return groups;
}

// Groups that put the "Threads:" line of the helper's own status, as it
// reads it while running, right at the end of its first 4 KB: its first
// 4095 bytes end with "\nThreads:\t". A helper started ahead with some
// groups shows where the line falls (its other lines keep their length
// from one helper to the next), and groups of 9 and 10 digits (10 and 11
// bytes with their space) move it to the byte.
std::vector<gid_t> groupsCuttingThreads(Setup setup)
{
    constexpr qsizetype lineAt = 4095 - qsizetype(sizeof "\nThreads:\t" - 1);
    setup.groups = tenDigitGroups(250);
    // A field of the status may change length between two starts (a busy
    // machine's counts): a few more tries settle it.
    for (int attempt = 0; attempt < 8; ++attempt) {
        PictureHelperRun probe(setup);
        int status = 0;
        const auto waits = [&] { return probe.shutIn() || probe.ended(&status); };
        if (probe.pid() <= 0 || !QTest::qWaitFor(waits, waitLimitMs))
            return {};
        // One that gave up at start read its status where it is cut: the
        // read below shows it.
        if (!probe.shutIn())
            return attempt > 0 ? setup.groups : std::vector<gid_t>();
        const QByteArray seen = probe.status();
        const qsizetype state = seen.indexOf("\nState:\t");
        const qsizetype stateLength = seen.indexOf('\n', state + 1) - state - qsizetype(sizeof "\nState:\t" - 1);
        // It reads its own while it runs.
        const qsizetype at = seen.indexOf("\nThreads:") - (stateLength - qsizetype(sizeof "R (running)" - 1));
        if (state < 0 || at < 0)
            return {};
        if (at == lineAt) {
            qInfo("%zu groups end the status's first 4095 bytes with \"\\nThreads:\\t\"", setup.groups.size());
            return setup.groups;
        }
        qsizetype missing = lineAt - at;
        while (missing < 90 && setup.groups.size() > 10) {
            setup.groups.resize(setup.groups.size() - 10);
            missing += 110;
        }
        // 10 a + 11 b makes every length from 90 on.
        int nineDigits = 0;
        while (missing % 11 != 0) {
            missing -= 10;
            ++nineDigits;
        }
        const auto tenDigits = int(missing / 11);
        // Numbers past every one taken so far.
        for (int i = 0; i < tenDigits; ++i)
            setup.groups.push_back(gid_t(1'000'000'000 + setup.groups.size()));
        for (int i = 0; i < nineDigits; ++i)
            setup.groups.push_back(gid_t(100'000'000 + setup.groups.size()));
    }
    return {};
}

} // namespace

// What a picture helper may use for a picture is sized from the work, not
// from the machine: a picture read on 8 processors is read on 1 or 192 in
// the same memory. And the helper knows each thread of its pool runs from
// the thread itself, never from its status in /proc, which is cut where the
// user has many groups and missing where /proc is not mounted.
class PictureHelperThreadsTest : public QObject {
    Q_OBJECT
private slots:
    // The preloaded library makes a program see as many processors as the
    // test says, or the table below would try one machine only.
    void aProgramSeesTheProcessorsItIsTold()
    {
        QProcess nproc;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CARDORA_TEST_PROCESSORS_LIBRARY));
        environment.insert(QStringLiteral("CARDORA_TEST_PROCESSORS"), QStringLiteral("192"));
        nproc.setProcessEnvironment(environment);
        nproc.start(QStringLiteral("nproc"), {});
        if (!nproc.waitForStarted(waitLimitMs))
            QSKIP("No nproc here");
        QVERIFY(nproc.waitForFinished(waitLimitMs));
        QCOMPARE(nproc.readAllStandardOutput().trimmed(), QByteArray("192"));
    }

    // A 12 and a 50 megapixel photo, read for a card's preview and checked,
    // by a helper that sees from 1 to 192 processors. Past one malloc arena
    // a thread (64 MB of address space each) and one pool thread a
    // processor, 32 processors took the helper's address space past its
    // limit before it read a byte.
    void aPictureIsReadOnAnyNumberOfProcessors_data()
    {
        QTest::addColumn<int>("processors");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("road");
        for (const int processors : {1, 8, 32, 64, 192})
            for (const auto& [size, name] : {std::pair(twelveMegapixels, "12 MP"), std::pair(fiftyMegapixels, "50 MP")})
                for (const char* road : {"fit", "check"})
                    QTest::addRow("%d processors, %s, %s", processors, name, road)
                        << processors << size << QString::fromLatin1(road);
    }
    void aPictureIsReadOnAnyNumberOfProcessors()
    {
        QFETCH(int, processors);
        QFETCH(QSize, size);
        QFETCH(QString, road);
        const PictureRequest request = requestFor(road);
        const PictureHelperRun::Outcome read = PictureHelperRun::read(seeing(processors), request, FlatJpeg{size}.bytes());
        QVERIFY2(read.exitedWith(0) && read.answered, read.described().constData());
        QCOMPARE(read.head.verdict, qint32(PictureReader::Verdict::picture));
        QCOMPARE(QSize(read.head.width, read.head.height), size);
        if (request.road == PictureRequest::Road::fit)
            QCOMPARE(QSize(read.head.copyWidth, read.head.copyHeight), size.scaled(request.bound, Qt::KeepAspectRatio));
    }

    // A helper started ahead, shut in and waiting for its picture, is as
    // large on 192 processors as on 1: it holds the same threads and one
    // arena.
    void theHelpersSizeDoesNotGrowWithProcessors()
    {
        qint64 size[2] = {};
        qint64 resident[2] = {};
        qint64 threads[2] = {};
        const int processors[2] = {1, 192};
        for (int i = 0; i < 2; ++i) {
            PictureHelperRun helper(seeing(processors[i]));
            QVERIFY(helper.pid() > 0);
            int status = 0;
            QTRY_VERIFY_WITH_TIMEOUT(helper.shutIn() || helper.ended(&status), waitLimitMs);
            const QByteArray seen = helper.status();
            QVERIFY2(helper.shutIn(), qPrintable(QStringLiteral("ended, wait status %1").arg(status)));
            size[i] = statusFigure(seen, "VmSize");
            resident[i] = statusFigure(seen, "VmRSS");
            threads[i] = statusFigure(seen, "Threads");
            qInfo("%d processors: VmSize %lld kB, VmRSS %lld kB", processors[i], size[i], resident[i]);
        }
        // Less than one more arena's reservation.
        QVERIFY2(size[1] - size[0] < 32 * 1024, qPrintable(QStringLiteral("%1 kB, %2 kB").arg(size[0]).arg(size[1])));
        // Its first thread and its whole pool, on either.
        QCOMPARE(threads[0], qint64(1 + pictureHelperDecodingThreads));
        QCOMPARE(threads[1], threads[0]);
    }

    // The helper started where a count of its tasks read from /proc would
    // be wrong or missing: as a user with so many groups that the
    // "Threads:" line ends at the cut of its first 4 KB or lies past it,
    // and where /proc is not mounted; with room for all its pool's
    // threads, for some, or for none. A 12 MP photo's preview, scaled on
    // the pool, is read with the threads that started, well within the
    // app's own wall clock; with none, the helper says so at once.
    void aThreadIsKnownFromItsArrival_data()
    {
        QTest::addColumn<int>("groups"); // -1: so many that the line ends at the cut
        QTest::addColumn<bool>("withoutProc");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<bool>("picture");
        QTest::newRow("Threads: cut after its tab") << -1 << false << 0 << true;
        QTest::newRow("Threads: past the cut, a thread cannot start") << 800 << false << 3 << true;
        QTest::newRow("no /proc") << 0 << true << 0 << true;
        QTest::newRow("no /proc, a thread cannot start") << 0 << true << 3 << true;
        QTest::newRow("no /proc, no thread can start") << 0 << true << 1 << false;
    }
    void aThreadIsKnownFromItsArrival()
    {
        QFETCH(int, groups);
        QFETCH(bool, withoutProc);
        QFETCH(int, tasks);
        QFETCH(bool, picture);
        if (::geteuid() != 0)
            QSKIP("Only root starts the helper as another user or without /proc");
        Setup setup;
        setup.asNobody = true;
        setup.withoutProc = withoutProc;
        setup.tasks = tasks;
        if (groups < 0) {
            // As the helper sees itself: where it makes a user namespace,
            // its groups show as the overflow group.
            setup.withoutUserNamespaces = true;
            setup.groups = groupsCuttingThreads(setup);
            QVERIFY2(!setup.groups.empty(), "No number of groups puts the line at the cut");
        } else {
            setup.groups = tenDigitGroups(groups);
        }
        const PictureHelperRun::Outcome read =
            PictureHelperRun::read(setup, requestFor(QStringLiteral("fit")), FlatJpeg{twelveMegapixels}.bytes());
        if (tasks > 0 && read.exitedWith(123))
            QSKIP("This kernel makes no user namespace for nobody");
        if (withoutProc && read.exitedWith(120))
            QSKIP("No mount namespace with /proc hidden here");
        if (!picture) {
            QVERIFY2(read.exitedWith(pictureHelperWithoutThreads), read.described().constData());
            return;
        }
        QVERIFY2(read.exitedWith(0) && read.answered, read.described().constData());
        QCOMPARE(read.head.verdict, qint32(PictureReader::Verdict::picture));
        QCOMPARE(QSize(read.head.copyWidth, read.head.copyHeight), QSize(1600, 1200));
    }
};

CARDORA_TEST(PictureHelperThreadsTest)
#include "PictureHelperThreadsTest.moc"
