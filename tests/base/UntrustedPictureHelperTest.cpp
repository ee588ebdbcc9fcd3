#include "TestRegistry.h"

#include "EncodedImages.h"
#include "FlatPng.h"
#include "LogCapture.h"
#include "WaitLimit.h"

#include "base/PictureWire.h"
#include "language_cards/CardPicture.h"
#include "platform/IsolatedPictureReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <future>
#include <grp.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {

// Stands in for cardora-picture, reached through a script:
//   fake_picture_helper <mode> [mode arguments] -- <the helper's own arguments>
// answer V W H CW CH CF ROWBYTES: reads its input to the end, then answers
//   that head and zeros after it, as long as the reader takes them.
// close-then-sleep: a whole "no picture" answer, its output closed, then
//   it sleeps on.
// wall LINE: says LINE on its error output; without "filter on" in it, it
//   ends as a helper without its filter, else it answers "no picture".
// sleep FILE: writes its number to FILE and sleeps, reading nothing.
// say HEX: writes the bytes HEX spells on its error output, and fails.
bool writeAll(const void* bytes, qint64 length)
{
    const auto* at = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t written = ::write(STDOUT_FILENO, at, size_t(std::min<qint64>(length, 1 << 20)));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        at += written;
        length -= written;
    }
    return true;
}

void readToTheEnd()
{
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
    }
}

// Whether it was started with its request, not ahead of it: past the
// limits and the parent ("--name value" pairs), a request.
bool startedWithRequest(const QStringList& own)
{
    qsizetype at = 0;
    while (at + 1 < own.size() && own.at(at).startsWith(u"--"))
        at += 2;
    return at < own.size();
}

// One started ahead waits for its request line: it is at work only then.
void waitForWork(const QStringList& own)
{
    if (startedWithRequest(own))
        return;
    char byte = 0;
    while (::read(STDIN_FILENO, &byte, 1) == 1 && byte != '\n') {
    }
}

[[noreturn]] void sleepOn()
{
    for (;;)
        ::pause();
}

int fakePictureHelper(const QStringList& arguments)
{
    const qsizetype split = arguments.indexOf(QStringLiteral("--"));
    QStringList mode = arguments.mid(0, split);
    // No thread could start: always, or only in one started ahead.
    if (mode.value(0) == u"no-threads")
        std::_Exit(pictureHelperWithoutThreads);
    if (mode.value(0) == u"no-threads-ahead") {
        if (!startedWithRequest(arguments.mid(split + 1)))
            std::_Exit(pictureHelperWithoutThreads);
        mode.removeFirst();
    }
    if (mode.value(0) == u"sleep") {
        waitForWork(arguments.mid(split + 1));
        QFile file(mode.value(1));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::number(qint64(::getpid())));
        file.close();
        sleepOn();
    }
    if (mode.value(0) == u"say") {
        const QByteArray said = QByteArray::fromHex(mode.value(1).toLatin1());
        (void)!::write(STDERR_FILENO, said.constData(), size_t(said.size()));
        readToTheEnd();
        std::_Exit(1);
    }
    if (mode.value(0) == u"wall") {
        // Says the wall it raised, as the helper does first, then ends as
        // the helper ends without its filter, or answers no picture.
        const QByteArray line = mode.value(1).toLatin1() + '\n';
        (void)!::write(STDERR_FILENO, line.constData(), size_t(line.size()));
        if (!line.contains("filter on"))
            std::_Exit(pictureHelperWithoutFilter);
        if (line.contains(" root "))
            std::_Exit(pictureHelperStillRoot);
    }
    readToTheEnd();
    PictureAnswerHead head;
    std::memcpy(head.format, "png", 3);
    if (mode.value(0) == u"wall") {
        head.verdict = qint32(PictureReader::Verdict::notPicture);
        std::_Exit(writeAll(&head, sizeof head) ? 0 : 1);
    }
    if (mode.value(0) == u"close-then-sleep") {
        head.verdict = qint32(PictureReader::Verdict::notPicture);
        writeAll(&head, sizeof head);
        ::close(STDOUT_FILENO);
        sleepOn();
    }
    if (mode.value(0) != u"answer" || mode.size() != 8)
        std::_Exit(2);
    head.verdict = mode[1].toInt();
    head.width = mode[2].toInt();
    head.height = mode[3].toInt();
    head.copyWidth = mode[4].toInt();
    head.copyHeight = mode[5].toInt();
    head.copyFormat = mode[6].toInt();
    head.rowBytes = mode[7].toLongLong();
    if (!writeAll(&head, sizeof head))
        std::_Exit(1);
    const QByteArray zeros(1 << 20, '\0');
    for (qint64 left = head.bodyBytes(); left > 0; left -= zeros.size())
        if (!writeAll(zeros.constData(), std::min<qint64>(left, zeros.size())))
            std::_Exit(1);
    std::_Exit(0);
}

// Cardora whose user is at the system's limit of tasks, so that no helper
// can be started: the read's verdict and the cause the user is told. Root's
// tasks count against no such limit: it reads as nobody.
int readAtTheTaskLimit(const QStringList&)
{
    constexpr uid_t nobody = 65534;
    if (::geteuid() == 0
        && (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0
            || ::setresuid(nobody, nobody, nobody) != 0))
        return 3;
    rlimit tasks{};
    ::getrlimit(RLIMIT_NPROC, &tasks);
    const rlimit before = tasks;
    tasks.rlim_cur = 0;
    if (::setrlimit(RLIMIT_NPROC, &tasks) != 0)
        return 4;
    IsolatedPictureReader::Limits limits;
    limits.wallMilliseconds = 600'000;
    const PictureReader::Result read = IsolatedPictureReader::read(encoded(noise(QSize(40, 30)), "PNG"), QSize(100, 100), limits);
    // The sanitizers' leak check starts a task at the end.
    ::setrlimit(RLIMIT_NPROC, &before);
    std::printf("verdict: %d\nwhy: %s\n", int(read.verdict),
                qPrintable(read.whyNotRead.isEmpty() ? QStringLiteral("none") : read.whyNotRead));
    std::fflush(stdout);
    return 0;
}

} // namespace

CARDORA_TEST_CHILD(fake_picture_helper, fakePictureHelper)
CARDORA_TEST_CHILD(readAtTheTaskLimit, readAtTheTaskLimit)

// The picture helper is a wall: whatever a decoder exploit makes it do or
// say, it reaches nothing of the user's, holds nothing past its time, and
// gets no more of cardora's memory than the request allows.
class UntrustedPictureHelperTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    QString m_realHelper;
    int m_scripts = 0;

    // A helper program that runs the fake in this executable with these
    // mode arguments.
    QString fakeHelper(const QStringList& mode)
    {
        QString words;
        for (const QString& word : mode)
            words += QStringLiteral(" '%1'").arg(word);
        return script(QStringLiteral("exec /usr/bin/env QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='%1' '%2' "
                                     "--child fake_picture_helper%3 -- \"$@\"\n")
                          .arg(m_folder.path(), QCoreApplication::applicationFilePath(), words));
    }

    QString script(const QString& body)
    {
        const QString path = m_folder.filePath(QStringLiteral("helper-%1").arg(++m_scripts));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("#!/bin/sh\n" + body.toUtf8());
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }

    static QByteArray smallPicture() { return encoded(noise(QSize(40, 30)), "PNG"); }

    static IsolatedPictureReader::Limits patientLimits()
    {
        IsolatedPictureReader::Limits limits;
        limits.wallMilliseconds = 600'000;
        return limits;
    }

    // The helper's number, once it has written it.
    static pid_t pidIn(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? pid_t(file.readAll().toLongLong()) : 0;
    }

    // What this process holds (VmRSS), and the most it has held at once
    // (VmHWM), in bytes.
    static qint64 memoryBytes(const char* field = "VmHWM:")
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toLongLong() * 1024;
        return 0;
    }
    static qint64 peakMemoryBytes() { return memoryBytes(); }
    // The peak starts again from what is held now.
    static void resetPeak()
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }

    static bool gone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }

    // The real helper still serves the next read, at once.
    void theNextReadIsServed()
    {
        IsolatedPictureReader::setHelperPath(m_realHelper);
        const PictureReader::Result next = IsolatedPictureReader::read(smallPicture(), QSize(100, 100));
        QCOMPARE(next.verdict, PictureReader::Verdict::picture);
        QCOMPARE(next.image.size(), QSize(40, 30));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_realHelper = IsolatedPictureReader::helperPath();
    }
    void cleanup() { IsolatedPictureReader::setHelperPath(m_realHelper); }

    // The head is checked against the request and against the picture's
    // own header, read here, before a byte of the body is taken: a helper
    // that claims a copy larger than asked or than the picture, another
    // picture than the one sent, a body of gigabytes, pixels of 16 bytes or
    // rows that its width cannot have is killed, its answer is no picture,
    // nothing of its body is allocated, and the slot goes to the next read.
    void anAnswerThatDoesNotFitTheRequestIsRefused_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QSize>("sent"); // the picture's own size
        QTest::addColumn<QStringList>("head"); // verdict, width, height, copy width, height, format, row bytes
        QTest::addColumn<bool>("fits");
        const QString argb = QString::number(int(QImage::Format_ARGB32));
        const QString picture = QString::number(int(PictureReader::Verdict::picture));
        QTest::newRow("fit: an honest copy")
            << "fit" << QSize(400, 300) << QStringList{picture, "400", "300", "100", "75", argb, "400"} << true;
        QTest::newRow("fit: a copy past the bound")
            << "fit" << QSize(4000, 3000) << QStringList{picture, "4000", "3000", "4000", "3000", argb, "16000"} << false;
        QTest::newRow("fit: a copy larger than the picture")
            << "fit" << QSize(10, 10) << QStringList{picture, "10", "10", "90", "90", argb, "360"} << false;
        QTest::newRow("fit: a picture larger than the one sent")
            << "fit" << QSize(40, 30) << QStringList{picture, "400", "300", "100", "75", argb, "400"} << false;
        QTest::newRow("within: more pixels than asked")
            << "within" << QSize(1000, 1000) << QStringList{picture, "1000", "1000", "1000", "1000", argb, "4000"}
            << false;
        // Rounded up to one row: more pixels than asked, as the reader makes it.
        QTest::newRow("within: a thin picture's one row")
            << "within" << QSize(100000, 1) << QStringList{picture, "100000", "1", "31622", "1", argb, "126488"} << true;
        QTest::newRow("check: a copy at full size")
            << "check" << QSize(800, 800) << QStringList{picture, "800", "800", "800", "800", argb, "3200"} << false;
        QTest::newRow("check: an eighth")
            << "check" << QSize(801, 800) << QStringList{picture, "801", "800", "101", "100", argb, "404"} << true;
        QTest::newRow("check: 16 bytes a pixel")
            << "check" << QSize(1977, 1977)
            << QStringList{picture, "1977", "1977", "248", "248", QString::number(int(QImage::Format_RGBA32FPx4)),
                           "3968"}
            << false;
        QTest::newRow("whole: past the pixel limit")
            << "whole" << QSize(400, 300) << QStringList{picture, "20000", "20000", "20000", "20000", argb, "80000"}
            << false;
        QTest::newRow("fit: rows shorter than the width")
            << "fit" << QSize(50, 50) << QStringList{picture, "50", "50", "50", "50", argb, "50"} << false;
        QTest::newRow("fit: a colour table")
            << "fit" << QSize(50, 50)
            << QStringList{picture, "50", "50", "50", "50", QString::number(int(QImage::Format_Indexed8)), "52"} << false;
        QTest::newRow("fit: a copy of no picture")
            << "fit" << QSize(50, 50)
            << QStringList{QString::number(int(PictureReader::Verdict::notPicture)), "50", "50", "50", "50", argb, "200"}
            << false;
        QTest::newRow("fit: a verdict of its own")
            << "fit" << QSize(50, 50) << QStringList{"7", "50", "50", "0", "0", "0", "0"} << false;
        QTest::newRow("encode: 2 GiB")
            << "encode" << QSize(100, 100) << QStringList{picture, "100", "100", "0", "1", "0", "2147483647"} << false;
        // A picture of a few pixels, answered with what a head of a
        // large picture would allow.
        QTest::newRow("encode: a large picture's bytes for a small one")
            << "encode" << QSize(8, 8) << QStringList{picture, "15811", "15811", "0", "1", "0", "2000950344"} << false;
        // Rows times height past what 64 bits hold: refused, never
        // multiplied into a small number.
        QTest::newRow("fit: a body past 64 bits")
            << "fit" << QSize(50, 50) << QStringList{picture, "50", "50", "50", "2147483647", argb, "4294967296"}
            << false;
        QTest::newRow("encode: an honest file")
            << "encode" << QSize(100, 100) << QStringList{picture, "100", "100", "0", "1", "0", "40054"} << true;
    }
    void anAnswerThatDoesNotFitTheRequestIsRefused()
    {
        QFETCH(QString, road);
        QFETCH(QSize, sent);
        QFETCH(QStringList, head);
        QFETCH(bool, fits);
        IsolatedPictureReader::setHelperPath(fakeHelper(QStringList{QStringLiteral("answer")} + head));
        const QByteArray bytes = FlatPng{sent}.bytes();
        const IsolatedPictureReader::Limits limits = patientLimits();
        LogCapture log;
        PictureReader::Result result;
        QByteArray encoding;
        const qint64 peakBefore = peakMemoryBytes();
        if (road == u"fit")
            result = IsolatedPictureReader::read(bytes, QSize(100, 100), limits);
        else if (road == u"within")
            result = IsolatedPictureReader::readWithin(bytes, 10'000, limits);
        else if (road == u"check")
            result = IsolatedPictureReader::check(bytes, limits);
        else if (road == u"whole")
            result = IsolatedPictureReader::read(bytes, QSize(), limits);
        else
            encoding = IsolatedPictureReader::encode(bytes, {"bmp"}, limits);
        if (road == u"encode") {
            QCOMPARE(encoding.size(), fits ? head[6].toLongLong() : 0);
        } else if (fits) {
            QCOMPARE(result.verdict, PictureReader::Verdict::picture);
            QCOMPARE(result.image.size(), QSize(head[3].toInt(), head[4].toInt()));
        } else {
            QCOMPARE(result.verdict, PictureReader::Verdict::notPicture);
            QVERIFY(result.image.isNull());
        }
        QCOMPARE(log.contains(QStringLiteral("answered what was not asked")), !fits);
        // What a refused head announced was never allocated.
        if (!fits)
            QVERIFY(peakMemoryBytes() - peakBefore < qint64(150) << 20);
        theNextReadIsServed();
    }

    // An answer is no larger than what its caller keeps: a helper that
    // lies up to the largest answer a road allows raises this process's
    // peak by at most 150 MB, and one past it is refused before its body
    // is read. Each body is read once, into what the caller keeps.
    void aLyingAnswerCostsNoMoreThanItsCallerKeeps_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QStringList>("head"); // verdict, width, height, copy width, height, format, row bytes
        QTest::addColumn<bool>("fits");
        const QString deep = QString::number(int(QImage::Format_RGBA64));
        const QString argb = QString::number(int(QImage::Format_ARGB32));
        const QString picture = QString::number(int(PictureReader::Verdict::picture));
        const QByteArray drawing("<svg xmlns='http://www.w3.org/2000/svg' width='15000' height='15000'/>");
        QTest::newRow("fit: the largest preview")
            << "fit" << FlatPng{QSize(16000, 12000)}.bytes()
            << QStringList{picture, "16000", "12000", "1600", "1200", deep, "12800"} << true;
        QTest::newRow("within: 12 megapixels at 8 bytes")
            << "within" << FlatPng{QSize(8000, 6000)}.bytes()
            << QStringList{picture, "8000", "6000", "4000", "3000", deep, "32000"} << true;
        QTest::newRow("check: an eighth of the largest picture")
            << "check" << FlatPng{QSize(15811, 15811)}.bytes()
            << QStringList{picture, "15811", "15811", "1977", "1977", deep, "15816"} << true;
        QTest::newRow("whole: what a caller keeps")
            << "whole" << FlatPng{QSize(4000, 4000)}.bytes()
            << QStringList{picture, "4000", "4000", "4000", "4000", deep, "32000"} << true;
        QTest::newRow("whole: past what a caller keeps")
            << "whole" << FlatPng{QSize(4200, 4200)}.bytes()
            << QStringList{picture, "4200", "4200", "4200", "4200", deep, "33600"} << false;
        // Of a drawing only the helper knows the size.
        QTest::newRow("whole: a drawing said to be large")
            << "whole" << drawing << QStringList{picture, "15000", "15000", "15000", "15000", argb, "60000"} << false;
        QTest::newRow("encode: the put-back's budget")
            << "put-back" << FlatPng{QSize(6400, 6400)}.bytes()
            << QStringList{picture, "6400", "6400", "0", "1", "0", QString::number(80 << 20)} << true;
        QTest::newRow("encode: past the put-back's budget")
            << "put-back" << FlatPng{QSize(6400, 6400)}.bytes()
            << QStringList{picture, "6400", "6400", "0", "1", "0", QString::number((80 << 20) + 1)} << false;
        QTest::newRow("encode: a drawing for a card")
            << "card" << drawing << QStringList{picture, "15000", "15000", "0", "1", "0", "96000000"} << true;
        QTest::newRow("encode: a drawing said to be huge, for a card")
            << "card" << drawing << QStringList{picture, "15000", "15000", "0", "1", "0", "1073741824"} << false;
    }
    void aLyingAnswerCostsNoMoreThanItsCallerKeeps()
    {
        QFETCH(QString, road);
        QFETCH(QByteArray, sent);
        QFETCH(QStringList, head);
        QFETCH(bool, fits);
        IsolatedPictureReader::setHelperPath(fakeHelper(QStringList{QStringLiteral("answer")} + head));
        const IsolatedPictureReader::Limits limits = patientLimits();
        LogCapture log;
        resetPeak();
        const qint64 before = memoryBytes("VmRSS:");
        bool taken = false;
        {
            PictureReader::Result result;
            if (road == u"fit")
                result = IsolatedPictureReader::read(sent, QSize(1600, 1600), limits);
            else if (road == u"within")
                result = IsolatedPictureReader::readWithin(sent, 12'000'000, limits);
            else if (road == u"check")
                result = IsolatedPictureReader::check(sent, limits);
            else if (road == u"whole")
                result = IsolatedPictureReader::read(sent, QSize(), limits);
            if (!result.image.isNull())
                taken = result.image.size() == QSize(head[3].toInt(), head[4].toInt());
            QByteArray written;
            if (road == u"put-back")
                written = IsolatedPictureReader::encode(sent, PictureEncoding{"jpeg", 0, qint64(80) << 20}, limits);
            else if (road == u"card")
                written = CardPicture::writtenAsPng(sent);
            if (!written.isEmpty())
                taken = written.size() == head[6].toLongLong();
        }
        const qint64 rise = peakMemoryBytes() - before;
        QCOMPARE(taken, fits);
        QCOMPARE(log.contains(QStringLiteral("answered what was not asked")), !fits);
        QVERIFY2(rise < qint64(150) << 20, qPrintable(QString::number(rise >> 20) + " MB"));
        theNextReadIsServed();
    }

    // What the helper says is logged as text: control characters, C1 ones
    // (which a terminal takes as escapes) included, are blanked.
    void whatTheHelperSaysIsLoggedAsText()
    {
        // "a\x1b[2Jb", then U+009B (CSI) "31mc", then a bell and DEL.
        const QByteArray said("a\x1b[2Jb\xc2\x9b" "31mc\x07\x7f" "d\n");
        IsolatedPictureReader::setHelperPath(fakeHelper({QStringLiteral("say"), QString::fromLatin1(said.toHex())}));
        LogCapture log;
        QCOMPARE(IsolatedPictureReader::read(smallPicture(), QSize(100, 100), patientLimits()).verdict,
                 PictureReader::Verdict::notPicture);
        QVERIFY2(log.contains(QStringLiteral("⚠️ Picture helper said: a [2Jb 31mc  d")), qPrintable(log.lines().join(u'\n')));
        theNextReadIsServed();
    }

    // The helper says what wall it raised: a part the kernel lacks is
    // logged once; without the filter nothing is read, and the log says
    // pictures from outside cannot be read here.
    void theWallSaysWhatItLacks_data()
    {
        QTest::addColumn<QString>("wall");
        QTest::addColumn<QString>("line");
        QTest::newRow("whole") << "wall: filter on landlock 7 namespaces user net ipc" << QString();
        QTest::newRow("no Landlock, no IPC namespace")
            << "wall: filter on landlock 0 namespaces user net"
            << "⚠️ The picture helper's wall lacks Landlock, the IPC namespace on this system";
        QTest::newRow("no filter") << "wall: filter off landlock 7 namespaces user net ipc"
                                   << "❌ This system has no system-call filter (seccomp)";
        QTest::newRow("still root") << "wall: filter on landlock 7 root namespaces net ipc"
                                    << "❌ Cardora runs as root and cannot switch to the unprivileged user nobody";
    }
    void theWallSaysWhatItLacks()
    {
        QFETCH(QString, wall);
        QFETCH(QString, line);
        const QString helper = fakeHelper({QStringLiteral("wall"), wall});
        IsolatedPictureReader::setHelperPath(helper);
        LogCapture log;
        for (int read = 0; read < 2; ++read) {
            const PictureReader::Result result =
                IsolatedPictureReader::read(smallPicture(), QSize(100, 100), patientLimits());
            QCOMPARE(result.verdict, PictureReader::Verdict::notPicture);
            // What "not a picture" means then, for the user, on every read.
            QCOMPARE(result.whyNotRead.isEmpty(), !line.startsWith(u"❌"));
            QVERIFY2(result.whyNotRead.isEmpty() || (QStringLiteral("❌ ") + result.whyNotRead).startsWith(line),
                     qPrintable(result.whyNotRead));
        }
        const QStringList said = log.lines();
        if (line.isEmpty())
            QVERIFY2(!said.join(u'\n').contains(QStringLiteral("wall lacks")), qPrintable(said.join(u'\n')));
        else if (line.startsWith(u"⚠️"))
            QCOMPARE(said.filter(line).size(), 1);
        else
            QCOMPARE(said.filter(line).size(), 2);
        // Of that helper's reads only.
        theNextReadIsServed();
    }

    // A helper whose threads could not start (its user is at the system's
    // limit of tasks) ends at once and holds no read until its wall clock:
    // one started ahead is replaced by one started now, and where that
    // fails too, the read is no picture, with the cause in the log.
    void aHelperWithoutThreadsHoldsNoRead_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("read");
        QTest::newRow("one started ahead") << "no-threads-ahead" << true;
        QTest::newRow("every one") << "no-threads" << false;
    }
    void aHelperWithoutThreadsHoldsNoRead()
    {
        QFETCH(QString, mode);
        QFETCH(bool, read);
        const QString argb = QString::number(int(QImage::Format_ARGB32));
        const QString picture = QString::number(int(PictureReader::Verdict::picture));
        IsolatedPictureReader::setHelperPath(
            fakeHelper(QStringList{mode, QStringLiteral("answer"), picture, "40", "30", "40", "30", argb, "160"}));
        // The wall clock is far past the test's own limit: a read that
        // waits for it fails the test.
        const IsolatedPictureReader::Limits limits = patientLimits();
        LogCapture log;
        // The first read starts those ahead; the second is given one. The
        // user is told the cause, not that the picture is none, of that
        // read only.
        for (int turn = 0; turn < 2; ++turn) {
            const PictureReader::Result result = IsolatedPictureReader::read(smallPicture(), QSize(100, 100), limits);
            QCOMPARE(result.verdict, read ? PictureReader::Verdict::picture : PictureReader::Verdict::notPicture);
            QCOMPARE(result.whyNotRead, read ? QString() : PictureReader::atTaskLimitText());
        }
        QCOMPARE(log.contains(QStringLiteral("⚠️ Picture helper could not start a thread")), !read);
        theNextReadIsServed();
        // A file refused from its header alone, next: its own cause.
        const PictureReader::Result text = IsolatedPictureReader::read("plain text, no picture", QSize(100, 100));
        QCOMPARE(text.verdict, PictureReader::Verdict::notPicture);
        QCOMPARE(text.whyNotRead, QString());
    }

    // Where its user is at the system's limit of tasks, not even a helper
    // starts: the picture is no picture for now, and the user is told why.
    void aHelperThatCannotStartTellsTheTaskLimit()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--child"), QStringLiteral("readAtTheTaskLimit")});
        QVERIFY(child.waitForFinished(4 * waitLimitMs));
        const QString said = QString::fromUtf8(child.readAllStandardOutput());
        const QString described = said + QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("verdict: %1\n").arg(int(PictureReader::Verdict::notPicture))),
                 qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("why: This system is at its limit of processes")), qPrintable(described));
        QVERIFY2(said.contains(QStringLiteral("⚠️ Picture helper could not start: the system is at its limit of tasks")),
                 qPrintable(described));
    }

    // A helper that has closed its output but does not end holds the read
    // no longer than its wall clock: it is killed and reaped then.
    void aHelperThatDoesNotEndIsEndedByItsWallClock()
    {
        IsolatedPictureReader::setHelperPath(fakeHelper({QStringLiteral("close-then-sleep")}));
        IsolatedPictureReader::Limits limits;
        limits.wallMilliseconds = 1000;
        const QByteArray bytes = smallPicture();
        std::future<PictureReader::Result> reading = std::async(std::launch::async, [bytes, limits] {
            return IsolatedPictureReader::read(bytes, QSize(100, 100), limits);
        });
        QTRY_VERIFY_WITH_TIMEOUT(reading.wait_for(std::chrono::seconds(0)) == std::future_status::ready, waitLimitMs);
        QCOMPARE(reading.get().verdict, PictureReader::Verdict::tookTooLong);
        theNextReadIsServed();
    }

    // A newer read does not wait for one nobody wants any more: the
    // cancelled read's helper is killed at once, and the next is served.
    void aCancelEndsTheHelperAtWork()
    {
        const QString pidFile = m_folder.filePath(QStringLiteral("at-work"));
        IsolatedPictureReader::setHelperPath(fakeHelper({QStringLiteral("sleep"), pidFile}));
        const QByteArray bytes = smallPicture();
        const PictureReadCancel cancel;
        std::future<PictureReader::Result> first = std::async(std::launch::async, [bytes, cancel] {
            return IsolatedPictureReader::read(bytes, QSize(100, 100), patientLimits(), cancel);
        });
        QTRY_VERIFY_WITH_TIMEOUT(pidIn(pidFile) > 0, waitLimitMs);
        const pid_t atWork = pidIn(pidFile);
        IsolatedPictureReader::setHelperPath(m_realHelper);
        std::future<PictureReader::Result> second = std::async(std::launch::async, [bytes] {
            return IsolatedPictureReader::read(bytes, QSize(100, 100), patientLimits());
        });
        LogCapture log;
        cancel.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(second.wait_for(std::chrono::seconds(0)) == std::future_status::ready, waitLimitMs);
        QCOMPARE(second.get().verdict, PictureReader::Verdict::picture);
        QVERIFY(first.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(first.get().verdict, PictureReader::Verdict::notPicture);
        QTRY_VERIFY_WITH_TIMEOUT(gone(atWork), waitLimitMs);
        // Nobody is shown a verdict for it.
        QCoreApplication::processEvents();
        QVERIFY2(!log.contains(QStringLiteral("Picture helper")), qPrintable(log.lines().join(u'\n')));
    }

    // A read waiting for the slot gives up at once when cancelled, while
    // the read before it goes on.
    void aCancelEndsTheWaitForTheSlot()
    {
        const QString pidFile = m_folder.filePath(QStringLiteral("holding"));
        IsolatedPictureReader::setHelperPath(fakeHelper({QStringLiteral("sleep"), pidFile}));
        const QByteArray bytes = smallPicture();
        const PictureReadCancel holding, waiting;
        std::future<PictureReader::Result> first = std::async(std::launch::async, [bytes, holding] {
            return IsolatedPictureReader::read(bytes, QSize(100, 100), patientLimits(), holding);
        });
        QTRY_VERIFY_WITH_TIMEOUT(pidIn(pidFile) > 0, waitLimitMs);
        const pid_t holder = pidIn(pidFile);
        std::future<PictureReader::Result> second = std::async(std::launch::async, [bytes, waiting] {
            return IsolatedPictureReader::check(bytes, patientLimits(), waiting);
        });
        waiting.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(second.wait_for(std::chrono::seconds(0)) == std::future_status::ready, waitLimitMs);
        QCOMPARE(second.get().verdict, PictureReader::Verdict::notPicture);
        QVERIFY(!gone(holder));
        QVERIFY(first.wait_for(std::chrono::seconds(0)) == std::future_status::timeout);
        holding.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(first.wait_for(std::chrono::seconds(0)) == std::future_status::ready, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(gone(holder), waitLimitMs);
    }

    // The helper reads no more than pictureHelperLargestInput; a larger
    // picture is refused here, with the helper's verdict, before one starts.
    void anInputLargerThanTheHelperReadsStartsNoHelper()
    {
        const QString started = m_folder.filePath(QStringLiteral("started"));
        IsolatedPictureReader::setHelperPath(script(QStringLiteral("/usr/bin/touch '%1'\nexit 1\n").arg(started)));
        QByteArray bytes = smallPicture();
        bytes.append(QByteArray(pictureHelperLargestInput + 1 - bytes.size(), '\0'));
        QCOMPARE(IsolatedPictureReader::read(bytes, QSize(100, 100), patientLimits()).verdict,
                 PictureReader::Verdict::notPicture);
        // A helper started would have ended by now, its mark made.
        QVERIFY(!QFile::exists(started));
        // A byte less, and it is started.
        bytes.chop(1);
        IsolatedPictureReader::read(bytes, QSize(100, 100), patientLimits());
        QVERIFY(QFile::exists(started));
    }

    // Its fonts need no home or cache folder: a drawing's text is drawn.
    void aDrawingsTextIsDrawnWithoutTheUsersFolders()
    {
        const QByteArray drawing("<svg xmlns='http://www.w3.org/2000/svg' width='200' height='60'>"
                                 "<rect width='200' height='60' fill='white'/>"
                                 "<text x='4' y='48' font-size='48' fill='black'>Heart</text></svg>");
        const PictureReader::Result read = IsolatedPictureReader::read(drawing, QSize(200, 60), patientLimits());
        QCOMPARE(read.verdict, PictureReader::Verdict::picture);
        int dark = 0;
        for (int y = 0; y < read.image.height(); ++y)
            for (int x = 0; x < read.image.width(); ++x)
                dark += qGray(read.image.pixel(x, y)) < 128 ? 1 : 0;
        QVERIFY2(dark > 200, qPrintable(QString::number(dark)));
    }

    // The helper gets the locale and what the sanitizers need, and large
    // pages for a large picture's decode; nothing of the display, the
    // session, the user's agents or cardora's own settings.
    void theHelperGetsOnlyWhatADecodeNeeds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("largePages");
        QTest::newRow("a small picture") << smallPicture() << false;
        QTest::newRow("16 megapixels") << FlatPng{QSize(4000, 4000)}.bytes() << true;
    }
    void theHelperGetsOnlyWhatADecodeNeeds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, largePages);
        const QString written = m_folder.filePath(QStringLiteral("environment-%1").arg(m_scripts + 1));
        // Written whole or not at all: the one started ahead writes it too,
        // maybe after the folder is gone.
        IsolatedPictureReader::setHelperPath(script(
            QStringLiteral("exec 2>/dev/null\n/bin/cat /proc/$$/environ > '%1.'$$ && /bin/mv '%1.'$$ '%1'\nexit 1\n")
                .arg(written)));
        const QList<QByteArray> secrets{"DISPLAY",       "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                        "XAUTHORITY",    "SSH_AUTH_SOCK",   "CARDORA_BACKEND_ANON_KEY",
                                        "XDG_RUNTIME_DIR", "HOME",          "QT_QPA_PLATFORM"};
        QHash<QByteArray, QByteArray> before;
        for (const QByteArray& name : secrets) {
            before.insert(name, qgetenv(name.constData()));
            qputenv(name.constData(), "/somewhere/of/the/user's");
        }
        const QByteArray lang = qgetenv("LANG"), all = qgetenv("LC_ALL");
        qputenv("LANG", "C.UTF-8");
        qputenv("LC_ALL", "C.UTF-8");
        qputenv("LC_NUMERIC", "C");
        const PictureReader::Result result = IsolatedPictureReader::check(bytes, patientLimits());
        for (const QByteArray& name : secrets) {
            if (before.value(name).isNull())
                qunsetenv(name.constData());
            else
                qputenv(name.constData(), before.value(name));
        }
        qputenv("LANG", lang);
        qputenv("LC_ALL", all);
        qunsetenv("LC_NUMERIC");
        QCOMPARE(result.verdict, PictureReader::Verdict::notPicture);

        QFile file(written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QHash<QByteArray, QByteArray> seen;
        for (const QByteArray& variable : file.readAll().split('\0')) {
            if (variable.isEmpty())
                continue;
            const qsizetype equals = variable.indexOf('=');
            seen.insert(variable.left(equals), variable.mid(equals + 1));
        }
        const QList<QByteArray> allowed{"LANG",          "LANGUAGE",      "GLIBC_TUNABLES",       "ASAN_OPTIONS",
                                        "UBSAN_OPTIONS", "LSAN_OPTIONS",  "ASAN_SYMBOLIZER_PATH", "FONTCONFIG_FILE",
                                        "FONTCONFIG_PATH"};
        for (auto variable = seen.cbegin(); variable != seen.cend(); ++variable)
            QVERIFY2(allowed.contains(variable.key()) || variable.key().startsWith("LC_"), variable.key().constData());
        QCOMPARE(seen.value("LANG"), QByteArray("C.UTF-8"));
        QCOMPARE(seen.value("LC_ALL"), QByteArray("C.UTF-8"));
        QCOMPARE(seen.value("LC_NUMERIC"), QByteArray("C"));
        QCOMPARE(seen.value("GLIBC_TUNABLES").contains("glibc.malloc.hugetlb=1"), largePages);
        QCOMPARE(seen.value("ASAN_OPTIONS"), qgetenv("ASAN_OPTIONS"));
    }

    // Another thread may set variables while helpers start (the one started
    // ahead starts on its own thread): each new variable moves the process's
    // environment, and a helper's start must not read the one given up.
    void aVariableSetWhileHelpersStartLeavesThemWhole()
    {
        std::atomic<bool> done{false};
        std::atomic<int> pictures{0};
        std::thread reads([&] {
            for (int read = 0; read < 16; ++read)
                if (IsolatedPictureReader::read(smallPicture(), QSize(100, 100), patientLimits()).verdict
                    == PictureReader::Verdict::picture)
                    ++pictures;
            done = true;
        });
        QList<QByteArray> names;
        while (!done) {
            if (names.size() == 500) {
                for (const QByteArray& name : std::as_const(names))
                    qunsetenv(name.constData());
                names.clear();
            }
            names.append("CARDORA_TEST_VARIABLE_" + QByteArray::number(names.size()));
            qputenv(names.last().constData(), "set while a helper starts");
        }
        reads.join();
        for (const QByteArray& name : std::as_const(names))
            qunsetenv(name.constData());
        QCOMPARE(pictures.load(), 16);
    }
};

CARDORA_TEST(UntrustedPictureHelperTest)
#include "UntrustedPictureHelperTest.moc"
