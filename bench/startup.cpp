// Start-up time (process start to the tray set up and the event loop
// running) and resident memory after 5 s idle of cardora, against a bare Qt
// Widgets tray app, in alternating runs. Needs an X server (scripts/bench
// runs it under Xvfb). Arguments: runs of each app (default 5), and another
// cardora binary to measure instead of this build's (an older build, to
// compare).
#include "BenchStats.h"

#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {
struct Sample {
    double startMs = 0;
    double rssKb = 0;
};

double residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Files in /proc report size 0: read them whole instead of up to their end.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return 0;
}

// One run: start, wait for the ready line, idle 5 s, read the memory, stop.
std::optional<Sample> run(const QString& program, const QByteArray& readyLine, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    QByteArray output;
    std::optional<double> startMs;
    while (!startMs && timer.elapsed() < 20000) {
        if (!process.waitForReadyRead(20000))
            break;
        output += process.readAllStandardOutput();
        if (output.contains(readyLine))
            startMs = double(timer.nsecsElapsed()) / 1e6;
    }
    if (!startMs) {
        std::printf("%s did not get ready\n", qPrintable(program));
        process.kill();
        process.waitForFinished();
        return std::nullopt;
    }
    QThread::msleep(5000);
    Sample sample{*startMs, residentKb(process.processId())};
    process.kill();
    process.waitForFinished();
    return sample;
}

// A fresh user for every run of cardora: no lock of an earlier run, and the
// onboarding done at this path, so it waits in the tray as a user's would.
QProcessEnvironment freshUser(const QTemporaryDir& root, int index, const QString& cardora)
{
    const QString home = root.path() + QStringLiteral("/run%1").arg(index);
    for (const char* folder : {"home", "config", "data", "cache", "runtime"})
        QDir().mkpath(home + u'/' + QString::fromLatin1(folder));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    cardora::UserDefaults defaults(home + QStringLiteral("/config/CardoraSystem/Cardora.ini"));
    defaults.set(QStringLiteral("hasCompletedOnboarding"), true);
    defaults.set(QStringLiteral("onboardingCompletedBundlePath"), cardora);

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("HOME"), home + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    // No network at start: the warm-up has no backend to call.
    env.insert(QStringLiteral("CARDORA_BACKEND_URL"), QString());
    return env;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}
} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QString cardora = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(CARDORA_BINARY);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::printf("needs an X server\n");
        return 1;
    }
    QTemporaryDir root;
    QList<double> cardoraStart, cardoraRss, bareStart, bareRss;
    for (int i = 0; i < runs; ++i) {
        if (const auto bare = run(QStringLiteral(BARE_TRAY_BINARY), "ready", freshUser(root, 2 * i, cardora))) {
            bareStart.append(bare->startMs);
            bareRss.append(bare->rssKb / 1024.0);
        }
        if (const auto sample = run(cardora, "Cardora launched successfully", freshUser(root, 2 * i + 1, cardora))) {
            cardoraStart.append(sample->startMs);
            cardoraRss.append(sample->rssKb / 1024.0);
        }
    }
    std::printf("cardora measured: %s\n", qPrintable(cardora));
    printTimings("bare tray app start-up", bareStart);
    printTimings("cardora start-up", cardoraStart);
    std::printf("idle RSS after 5 s: bare tray app median=%.1f MB, cardora median=%.1f MB\n", median(bareRss),
                median(cardoraRss));
    if (!bareStart.isEmpty() && !cardoraStart.isEmpty()) {
        std::printf("ratio start-up (cardora / bare, medians): %.2f (goal <= 1.3)\n",
                    median(cardoraStart) / median(bareStart));
        std::printf("ratio idle RSS (cardora / bare, medians): %.2f (goal <= 1.3)\n", median(cardoraRss) / median(bareRss));
    }
    return 0;
}
