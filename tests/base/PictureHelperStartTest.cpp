#include "TestRegistry.h"

#include "EncodedImages.h"
#include "FlatJpeg.h"
#include "PictureHelperProcesses.h"
#include "WaitLimit.h"

#include "platform/IsolatedPictureReader.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <grp.h>
#include <sched.h>
#include <pthread.h>
#include <unistd.h>
#include <vector>

using namespace cardora;
using namespace cardora::test;

namespace {

// The user a helper runs as: this one, or nobody when started by root.
constexpr uid_t nobody = 65534;

// Another program of the helpers' user: it holds so many threads until its
// input ends.
int holdThreads(const QStringList& arguments)
{
    if (::geteuid() == 0
        && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
            || ::setresuid(nobody, nobody, nobody) != 0))
        return 3;
    const int count = arguments.value(0).toInt();
    std::atomic<int> go{0};
    std::vector<pthread_t> threads;
    pthread_attr_t small;
    ::pthread_attr_init(&small);
    ::pthread_attr_setstacksize(&small, 64 * 1024);
    for (int i = 0; i < count; ++i) {
        pthread_t thread;
        if (::pthread_create(&thread, &small, [](void* flag) -> void* {
                static_cast<std::atomic<int>*>(flag)->wait(0);
                return nullptr;
            }, &go) != 0)
            return 4;
        threads.push_back(thread);
    }
    std::printf("held %d\n", count);
    std::fflush(stdout);
    char byte;
    while (::read(STDIN_FILENO, &byte, 1) > 0) {
    }
    go.store(1);
    go.notify_all();
    for (const pthread_t thread : threads)
        ::pthread_join(thread, nullptr);
    return 0;
}

// Cardora where no user namespace can be made: a large picture read, so
// that helpers of that kind are started ahead; once they are shut in, the
// same user starts more threads than a count of its tasks would have left
// room for; then the next large picture's preview, which a spare reads.
int readAfterOthersThreads(const QStringList& arguments)
{
    if (!refuseUserNamespaces())
        return 3;
    const int others = arguments.value(0).toInt();
    const QByteArray photo = FlatJpeg{QSize(4000, 3000)}.bytes();
    const IsolatedPictureReader::Limits limits = loadedMachineLimits();
    if (IsolatedPictureReader::read(photo, QSize(1600, 1200), limits).verdict != PictureReader::Verdict::picture)
        return 4;
    const QDeadlineTimer ready(waitLimitMs);
    while (pictureHelpersShutIn(QCoreApplication::applicationPid()) < 2 && !ready.hasExpired())
        QThread::msleep(20);
    std::printf("spares ready: %d\n", pictureHelpersShutIn(QCoreApplication::applicationPid()));

    QProcess holder;
    holder.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--child"), QStringLiteral("holdThreads"), QString::number(others)});
    if (!holder.waitForReadyRead(waitLimitMs))
        return 5;
    std::printf("%s", holder.readAll().constData());
    std::fflush(stdout);
    const PictureReader::Result preview = IsolatedPictureReader::read(photo, QSize(1600, 1200), limits);
    std::printf("verdict: %d\ncopy: %dx%d\n", int(preview.verdict), preview.image.width(), preview.image.height());
    std::fflush(stdout);
    holder.closeWriteChannel();
    holder.waitForFinished(waitLimitMs);
    return 0;
}

bool writeFile(const char* path, const QByteArray& bytes)
{
    QFile file(QString::fromLatin1(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Cardora as root where no other user exists: in a user namespace of its
// own that maps only its root. Its helper cannot become nobody: the read
// and the cause the user is told.
int readAsRootAlone(const QStringList&)
{
    const QByteArray outside = QByteArray::number(::getuid());
    const QByteArray outsideGroup = QByteArray::number(::getgid());
    if (::unshare(CLONE_NEWUSER) != 0)
        return 10;
    if (!writeFile("/proc/self/setgroups", "deny") || !writeFile("/proc/self/uid_map", "0 " + outside + " 1")
        || !writeFile("/proc/self/gid_map", "0 " + outsideGroup + " 1"))
        return 11;
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::green);
    const PictureReader::Result read =
        IsolatedPictureReader::read(encoded(image), QSize(100, 100), loadedMachineLimits());
    std::printf("verdict: %d\nwhy: %s\n", int(read.verdict),
                qPrintable(read.whyNotRead.isEmpty() ? QStringLiteral("none") : read.whyNotRead));
    std::fflush(stdout);
    return 0;
}

} // namespace

CARDORA_TEST_CHILD(holdThreads, holdThreads)
CARDORA_TEST_CHILD(readAsRootAlone, readAsRootAlone)
CARDORA_TEST_CHILD(readAfterOthersThreads, readAfterOthersThreads)

// A limit of the helper's wall never fails a valid picture: what it may
// start once shut in does not depend on what its user's other programs run.
class PictureHelperStartTest : public QObject {
    Q_OBJECT
private slots:
    // Where no user namespace can be made, every task of the helper's user
    // counts against its process limit. A helper started ahead, then 80
    // more threads of that user elsewhere: the preview of a 12-megapixel
    // photo, scaled on Qt's pool, is still a picture.
    void aSpareReadsWhateverItsUserRunsMeanwhile()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("readAfterOthersThreads"), QStringLiteral("80")});
        // A read that hangs ends at the helper's wall clock, within this.
        QVERIFY(child.waitForFinished(4 * waitLimitMs));
        const QString said = QString::fromUtf8(child.readAllStandardOutput());
        const QString described = said + QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("spares ready: 2")), qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("held 80")), qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("verdict: %1\n").arg(int(PictureReader::Verdict::picture))),
                 qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("copy: 1600x1200")), qPrintable(described));
    }

    // A helper started by root gives root up; where it cannot (no user to
    // become), it reads nothing, as without its filter, and the user is
    // told why.
    void aHelperStillRootReadsNothing()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("readAsRootAlone")});
        QVERIFY(child.waitForFinished(4 * waitLimitMs));
        const QString said = QString::fromUtf8(child.readAllStandardOutput());
        const QString described = said + QString::fromUtf8(child.readAllStandardError());
        if (child.exitCode() == 10)
            QSKIP("This kernel makes no user namespace");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("verdict: %1\n").arg(int(PictureReader::Verdict::notPicture))),
                 qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("why: Cardora runs as root")), qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("❌ Cardora runs as root")), qPrintable(described));
    }
};

CARDORA_TEST(PictureHelperStartTest)
#include "PictureHelperStartTest.moc"
