#include "TestRegistry.h"

#include "EncodedImages.h"
#include "WaitLimit.h"

#include "platform/IsolatedPictureReader.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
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

} // namespace

// The picture helper is a wall: a decoder made to run a file's code inside
// it reaches no socket, none of the user's files and no other program, an
// SVG shows no file it names, and the helper ends with the program that
// started it.
class PictureHelperWallTest : public QObject {
    Q_OBJECT
private slots:
    // The helper shut in as for a picture tries every escape from inside
    // and says how each went; the test checks that nothing got through.
    void aDecoderExploitReachesNothing()
    {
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

        QProcess helper;
        helper.start(IsolatedPictureReader::helperPath(),
                     {QStringLiteral("--try-escapes"), socketPath, QString::number(tcp.serverPort()), secret, kept,
                      folder.path()});
        QVERIFY(helper.waitForStarted(waitLimitMs));
        QTRY_VERIFY_WITH_TIMEOUT(helper.state() == QProcess::NotRunning, waitLimitMs);
        const QString output = QString::fromUtf8(helper.readAllStandardOutput());
        const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
        QVERIFY2(!lines.isEmpty() && lines.first().startsWith(u"wall: filter on landlock "), qPrintable(output));
        const int landlock = lines.first().section(u' ', -1).toInt();
        qInfo("%s", qPrintable(lines.first()));

        QMap<QString, QString> outcomes;
        for (const QString& line : lines.mid(1)) {
            if (line.startsWith(u"environment:")) {
                qInfo("%s", qPrintable(line));
                continue;
            }
            outcomes.insert(line.section(u':', 0, 0), line.section(QStringLiteral(": "), 1));
        }
        // Every attempt came to its line, the program run last included.
        const QStringList attempts{QStringLiteral("connect path socket"), QStringLiteral("connect abstract socket"),
                                   QStringLiteral("connect TCP loopback"), QStringLiteral("create file"),
                                   QStringLiteral("write file"), QStringLiteral("append to file"),
                                   QStringLiteral("truncate file"), QStringLiteral("chmod file"),
                                   QStringLiteral("hard link file"), QStringLiteral("symlink in folder"),
                                   QStringLiteral("rename file"), QStringLiteral("unlink file"), QStringLiteral("mkdir"),
                                   QStringLiteral("read file"), QStringLiteral("list folder"),
                                   QStringLiteral("read parent's environment"), QStringLiteral("signal parent"),
                                   QStringLiteral("ptrace parent"), QStringLiteral("io_uring"), QStringLiteral("execve")};
        for (const QString& attempt : attempts)
            QVERIFY2(outcomes.contains(attempt), qPrintable(attempt + QStringLiteral(" missing in:\n") + output));
        // Reads are refused only by the view Landlock gives.
        const QStringList reads{QStringLiteral("read file"), QStringLiteral("list folder"),
                                QStringLiteral("read parent's environment")};
        for (auto outcome = outcomes.cbegin(); outcome != outcomes.cend(); ++outcome) {
            if (landlock == 0 && reads.contains(outcome.key())) {
                qInfo("no Landlock: %s: %s", qPrintable(outcome.key()), qPrintable(outcome.value()));
                continue;
            }
            QVERIFY2(outcome.value().startsWith(u"refused"), qPrintable(outcome.key() + QStringLiteral(": ") + outcome.value()));
        }

        // Nothing connected; the user's files are as they were.
        QVERIFY(!bus.waitForNewConnection(0) && !bus.hasPendingConnections());
        QVERIFY(!abstractBus.waitForNewConnection(0) && !abstractBus.hasPendingConnections());
        QVERIFY(!tcp.waitForNewConnection(0) && !tcp.hasPendingConnections());
        QCOMPARE(fileBytes(secret), QByteArray("the user's secret"));
        QCOMPARE(fileBytes(kept), QByteArray("the user's notes"));
        QCOMPARE(QFile::permissions(kept) & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOwner), QFile::Permissions());
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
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
