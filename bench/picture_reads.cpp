// Every road of the picture reader (the check of a download or a stored
// picture, the preview of a drop, the recognition copy, the clipboard's whole
// decode) on hostile headers and on the pictures users have: the verdict, the
// wall time and the peak memory of each, each read in a process of its own.
// Usage: bench_picture_reads [name filter]
#include "PictureCases.h"

#include "base/PictureReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace cardora;

namespace {

const QStringList roads{QStringLiteral("check"), QStringLiteral("preview"), QStringLiteral("recognition"),
                        QStringLiteral("whole")};

// In the child: one road, the verdict on standard output.
int readOne(const QString& path, const QString& road)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray bytes = file.readAll();
    PictureReader::Result result;
    if (road == QLatin1String("check"))
        result = PictureReader::check(bytes);
    else if (road == QLatin1String("preview"))
        result = PictureReader::read(bytes, QSize(1600, 1600));
    else if (road == QLatin1String("recognition"))
        result = PictureReader::readWithin(bytes, 12'000'000);
    else
        result = PictureReader::read(bytes);
    std::printf("%s\n", test::verdictName(result.verdict));
    return 0;
}

struct Measured {
    QString verdict;
    double seconds = 0;
    long peakMegabytes = 0;
};

Measured measure(const QString& program, const QString& path, const QString& road)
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
                roadBytes.constData(), static_cast<char*>(nullptr));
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
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Measured measured;
    measured.seconds = timer.nsecsElapsed() / 1e9;
    measured.peakMegabytes = usage.ru_maxrss / 1024;
    measured.verdict = WIFEXITED(status) && WEXITSTATUS(status) == 0 ? QString::fromUtf8(answer).trimmed()
                                                                      : QStringLiteral("crashed");
    return measured;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 4 && QByteArray(argv[1]) == "--read") {
        QCoreApplication application(argc, argv);
        return readOne(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication application(argc, argv);
    const QString filter = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir folder;
    // What a process of this program takes before it reads anything.
    const QString empty = folder.filePath(QStringLiteral("empty"));
    QFile(empty).open(QIODevice::WriteOnly);
    const Measured idle = measure(QCoreApplication::applicationFilePath(), empty, QStringLiteral("check"));
    std::printf("picture reads: peak memory of a process that reads nothing: %ld MB\n", idle.peakMegabytes);
    std::printf("%-50s %-12s %-14s %9s %9s\n", "picture", "road", "verdict", "seconds", "peak MB");
    QList<test::PictureCase> cases = test::hostilePictures() + test::largePicturesUsersHave();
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
            std::printf("%-50s %-12s %-14s %9.2f %9ld\n", qPrintable(picture.name + QStringLiteral(" (%1 B)").arg(picture.bytes.size())),
                        qPrintable(road), qPrintable(measured.verdict), measured.seconds, measured.peakMegabytes);
            std::fflush(stdout);
        }
    }
    return 0;
}
