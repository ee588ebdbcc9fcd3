// Every road of the picture reader (the check of a download or a stored
// picture, the preview of a drop, the recognition copy) through the picture
// helper, on hostile headers, on files whose decode costs more than their
// header says and on the pictures users have: the verdict, the wall time,
// the peak memory of the reading process and of its helper, each read in a
// process of its own. Then the preview of a 12 MP photo read in the process
// itself against through the helper, side by side: the first of a session,
// and the next, when a helper started ahead waits.
// Usage: bench_picture_reads [name filter]
#include "EncodedImages.h"
#include "FlatPng.h"
#include "PictureCases.h"

#include "base/PictureReader.h"
#include "platform/IsolatedPictureReader.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cardora;

namespace {

const QStringList roads{QStringLiteral("check"), QStringLiteral("preview"), QStringLiteral("recognition")};

// In the child: one road, in this process ("inside") or through the
// helper; the verdict, the read's own seconds and the helper's peak memory
// on standard output.
int readOne(const QString& path, const QString& road, bool inside)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    PictureReader::Result result;
    // A drop after the first: the helper started ahead waits, the
    // plugin is loaded.
    if (road == QLatin1String("next preview"))
        result = inside ? PictureReader::read(bytes, QSize(1600, 1600)) : IsolatedPictureReader::read(bytes, QSize(1600, 1600));
    QElapsedTimer timer;
    timer.start();
    if (road == QLatin1String("check"))
        result = inside ? PictureReader::check(bytes) : IsolatedPictureReader::check(bytes);
    else if (road.endsWith(QLatin1String("preview")))
        result = inside ? PictureReader::read(bytes, QSize(1600, 1600))
                        : IsolatedPictureReader::read(bytes, QSize(1600, 1600));
    else
        result = inside ? PictureReader::readWithin(bytes, 12'000'000)
                        : IsolatedPictureReader::readWithin(bytes, 12'000'000);
    const double seconds = timer.nsecsElapsed() / 1e9;
    rusage own{}, helpers{};
    ::getrusage(RUSAGE_SELF, &own);
    ::getrusage(RUSAGE_CHILDREN, &helpers);
    std::printf("%s|%f|%ld|%ld\n", test::verdictName(result.verdict), seconds, own.ru_maxrss / 1024,
                helpers.ru_maxrss / 1024);
    return 0;
}

struct Measured {
    QString verdict;
    double seconds = 0;     // the whole process
    double readSeconds = 0; // the read alone
    long peakMegabytes = 0;
    long helperMegabytes = 0;
};

Measured measure(const QString& program, const QString& path, const QString& road, bool inside = false)
{
    int out[2];
    if (::pipe(out) != 0)
        return {};
    QElapsedTimer timer;
    timer.start();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        const QByteArray programBytes = program.toLocal8Bit(), pathBytes = path.toLocal8Bit(),
                         roadBytes = road.toLocal8Bit();
        ::execl(programBytes.constData(), programBytes.constData(), "--read", pathBytes.constData(),
                roadBytes.constData(), inside ? "inside" : "helper", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    QByteArray answer;
    char buffer[256];
    ssize_t count;
    while ((count = ::read(out[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, count);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    Measured measured;
    measured.seconds = timer.nsecsElapsed() / 1e9;
    // The answer is the last line; the helper's own lines may come before.
    const QStringList fields = QString::fromUtf8(answer).trimmed().split(u'\n').last().split(u'|');
    const bool answered = WIFEXITED(status) && WEXITSTATUS(status) == 0 && fields.size() == 4;
    measured.verdict = answered ? fields.at(0) : QStringLiteral("crashed");
    if (answered) {
        measured.readSeconds = fields.at(1).toDouble();
        // Its own, without the helper's: wait4 gives the larger of the two.
        measured.peakMegabytes = fields.at(2).toLong();
        measured.helperMegabytes = fields.at(3).toLong();
    }
    return measured;
}

// Files of the sizes users and attackers bring that the test run keeps out
// for their cost: read here, each in a process of its own.
QList<test::PictureCase> largerCases()
{
    using Verdict = PictureReader::Verdict;
    // Run-length coded, 8 bits a pixel: one colour and the end of the bitmap.
    QByteArray rle("BM", 2);
    auto little = [&rle](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            rle.append(char((value >> (8 * i)) & 0xFF));
    };
    little(60, 4), little(0, 4), little(58, 4), little(40, 4), little(11585, 4), little(11585, 4), little(1, 2);
    little(8, 2), little(1, 4), little(2, 4), little(0, 4), little(0, 4), little(1, 4), little(0, 4);
    rle.append("\x30\x60\x90\x00", 4).append("\x00\x01", 2);
    return {
        {QStringLiteral("1x1 PNG with 10 zTXt chunks"), test::withTextChunks(test::FlatPng{QSize(1, 1)}.bytes(), "zTXt", 10, 8'000'000),
         Verdict::picture, QSize(1, 1)},
        {QStringLiteral("palette PNG of 11585x11585"), test::FlatPng{QSize(11585, 11585), false, 8, 3}.bytes(),
         Verdict::picture, QSize(11585, 11585)},
        {QStringLiteral("palette PNG screenshot of 15360x8640"), test::FlatPng{QSize(15360, 8640), false, 8, 3}.bytes(),
         Verdict::picture, QSize(15360, 8640)},
        {QStringLiteral("grey PNG of 11585x11585"), test::FlatPng{QSize(11585, 11585), false, 8, 0}.bytes(),
         Verdict::picture, QSize(11585, 11585)},
        {QStringLiteral("RLE8 BMP saying 11585x11585"), rle, Verdict::picture, QSize(11585, 11585)},
        {QStringLiteral("12 MP photo"), test::encoded(test::noise(QSize(4000, 3000)), "JPEG", 90), Verdict::picture,
         QSize(4000, 3000)},
    };
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 5 && QByteArray(argv[1]) == "--read") {
        QCoreApplication application(argc, argv);
        return readOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       QByteArray(argv[4]) == "inside");
    }
    QCoreApplication application(argc, argv);
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir folder;
    // What a process of this program takes before it reads anything.
    const QString empty = folder.filePath(QStringLiteral("empty"));
    QFile(empty).open(QIODevice::WriteOnly);
    const Measured idle = measure(QCoreApplication::applicationFilePath(), empty, QStringLiteral("check"));
    std::printf("picture reads: peak memory of a process that reads nothing: %ld MB\n", idle.peakMegabytes);
    std::printf("%-58s %-12s %-14s %9s %9s %10s\n", "picture", "road", "verdict", "seconds", "peak MB",
                "helper MB");
    QList<test::PictureCase> cases =
        test::hostilePictures() + test::picturesOnlyTheHelperBounds() + test::largePicturesUsersHave() + largerCases();
    for (const test::PictureCase& picture : cases) {
        if (!filter.isEmpty() && !picture.name.contains(filter))
            continue;
        const QString path = folder.filePath(QStringLiteral("picture"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(picture.bytes) != picture.bytes.size())
            return 1;
        file.close();
        for (const QString& road : roads) {
            const Measured measured = measure(QCoreApplication::applicationFilePath(), path, road);
            std::printf("%-58s %-12s %-14s %9.2f %9ld %10ld\n",
                        qPrintable(picture.name + QStringLiteral(" (%1 B)").arg(picture.bytes.size())),
                        qPrintable(road), qPrintable(measured.verdict), measured.seconds, measured.peakMegabytes,
                        measured.helperMegabytes);
            std::fflush(stdout);
        }
    }

    // The helper's own start: from its spawn to its end on an empty input,
    // its limits, its loading and its wall included.
    {
        const QByteArray helper = QFile::encodeName(IsolatedPictureReader::helperPath());
        QList<double> seconds;
        for (int run = 0; run < 15; ++run) {
            QElapsedTimer timer;
            timer.start();
            const pid_t child = ::fork();
            if (child == 0) {
                const int nothing = ::open("/dev/null", O_RDONLY);
                ::dup2(nothing, STDIN_FILENO);
                ::execl(helper.constData(), helper.constData(), "check", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            seconds.append(timer.nsecsElapsed() / 1e9);
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("helper start, spawn to end on an empty input: %.1f ms (median of %lld)\n",
                    seconds.at(seconds.size() / 2) * 1000, qlonglong(seconds.size()));
    }

    // A 12 MP photo's preview, read here and through the helper.
    const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
    {
        QFile file(photo);
        const QByteArray bytes = test::encoded(test::noise(QSize(4000, 3000)), "JPEG", 90);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    auto median = [&](const QString& road, bool inside) {
        QList<double> seconds;
        for (int run = 0; run < 9; ++run)
            seconds.append(measure(QCoreApplication::applicationFilePath(), photo, road, inside).readSeconds);
        std::sort(seconds.begin(), seconds.end());
        return seconds.at(seconds.size() / 2);
    };
    for (const QString& road : {QStringLiteral("preview"), QStringLiteral("next preview")}) {
        const double inside = median(road, true), helper = median(road, false);
        std::printf("%s of a 12 MP photo: %.1f ms in the process, %.1f ms through the helper (%+.1f ms, %.2fx)\n",
                    road == QLatin1String("preview") ? "first preview" : "next preview", inside * 1000, helper * 1000,
                    (helper - inside) * 1000, helper / inside);
    }
    return 0;
}
