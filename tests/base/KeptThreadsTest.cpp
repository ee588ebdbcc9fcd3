#include "TestRegistry.h"

#include "WaitLimit.h"

#include "base/KeptThreads.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace cardora;

namespace {

// So long that a start whose refusal is not known at once fails the test
// by its own limit.
constexpr int neverMs = 600'000;

// As nobody in a user namespace of its own, where its own tasks alone
// count against the limit: room for so many more threads.
bool roomFor(int threads)
{
    constexpr uid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
        || ::setresuid(nobody, nobody, nobody) != 0 || ::unshare(CLONE_NEWUSER) != 0)
        return false;
    const rlimit bound{rlim_t(1 + threads), rlim_t(1 + threads)};
    return ::setrlimit(RLIMIT_NPROC, &bound) == 0;
}

// Keeps Qt's pool with room for the threads the argument names, then does
// what a paint of a large picture does: a fill, a conversion and a smooth
// scaling, each split over that pool. Says what it kept, then leaves
// without tearing the pool down (a refused place is never freed).
int keepAtTheLimit(const QStringList& arguments)
{
    if (!roomFor(arguments.value(0).toInt()))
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

} // namespace

CARDORA_TEST_CHILD(keepAtTheLimit, keepAtTheLimit)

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
        QTest::newRow("no room") << 0 << 0 << true;
        QTest::newRow("room for two") << 2 << 2 << true;
        QTest::newRow("room for all") << 16 << 4 << false;
    }
    void aRefusedThreadIsKnownAtOnce()
    {
        QFETCH(int, room);
        QFETCH(int, arrived);
        QFETCH(bool, refused);
        if (::geteuid() != 0)
            QSKIP("Only root starts a child as nobody with a limit of its own");
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("keepAtTheLimit"), QString::number(room)});
        QVERIFY(child.waitForFinished(4 * test::waitLimitMs));
        const QString said = QString::fromUtf8(child.readAllStandardOutput());
        const QString described = said + QString::fromUtf8(child.readAllStandardError());
        if (child.exitCode() == 3)
            QSKIP("This kernel makes no user namespace for nobody");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("arrived %1 refused %2\n").arg(arrived).arg(int(refused))),
                 qPrintable(described));
        if (arrived > 0)
            QVERIFY2(said.contains(QStringLiteral("drawn 1600x1200")), qPrintable(described));
    }
};

CARDORA_TEST(KeptThreadsTest)
#include "KeptThreadsTest.moc"
