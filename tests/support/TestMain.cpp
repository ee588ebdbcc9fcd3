#include "TestRegistry.h"

#include "base/KeptThreads.h"
#include "platform/HttpClient.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace cardora::test {

namespace {
struct Entry {
    const char* name;
    std::function<QObject*()> factory;
};
std::vector<Entry>& registry()
{
    static std::vector<Entry> entries;
    return entries;
}
} // namespace

int registerTest(const char* name, std::function<QObject*()> factory)
{
    registry().push_back({name, std::move(factory)});
    return int(registry().size());
}

} // namespace cardora::test

int main(int argc, char* argv[])
{
    // The classes, one a line: the build makes a ctest entry of each.
    if (argc == 2 && std::strcmp(argv[1], "--list-classes") == 0) {
        for (const auto& entry : cardora::test::registry())
            std::printf("%s\n", entry.name);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList args = QApplication::arguments();
    if (const std::optional<int> child = cardora::test::runChildIfAsked(args))
        return *child;
    QString only;
    if (args.size() > 1 && !args.at(1).startsWith(u'-')) {
        only = args.at(1);
        args.removeAt(1);
    }

    int failures = 0;
    bool ran = false;
    // QtTest keeps a skip at the end of one class (QSKIP in its initTestCase
    // or its last test) into the next qExec, which then runs nothing: each
    // class runs in a process of its own.
    if (only.isEmpty() && cardora::test::registry().size() > 1) {
        for (const auto& entry : cardora::test::registry()) {
            QProcess one;
            one.setProcessChannelMode(QProcess::ForwardedChannels);
            one.start(QCoreApplication::applicationFilePath(),
                      QStringList{QString::fromLatin1(entry.name)} + args.mid(1));
            one.waitForFinished(-1);
            failures += one.exitStatus() == QProcess::NormalExit && one.exitCode() == 0 ? 0 : 1;
        }
        return failures == 0 ? 0 : 1;
    }
    for (const auto& entry : cardora::test::registry()) {
        if (!only.isEmpty() && only != QLatin1String(entry.name))
            continue;
        ran = true;
        std::unique_ptr<QObject> test(entry.factory());
        failures += QTest::qExec(test.get(), args);
    }
    // Work still on the worker pool ends before the application object
    // goes, as Qt's own pool's does.
    cardora::workerThreads().waitForDone();
    // Requests still waiting on the process's network road end now, while
    // the replies they leave can still be deleted.
    cardora::HttpClient::endProcessClient();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!ran) {
        qWarning("No test class named %s", qPrintable(only));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
