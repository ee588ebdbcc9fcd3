#include "TestRegistry.h"

#include <QApplication>
#include <QTest>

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
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList args = QApplication::arguments();
    QString only;
    if (args.size() > 1 && !args.at(1).startsWith(u'-')) {
        only = args.at(1);
        args.removeAt(1);
    }

    int failures = 0;
    bool ran = false;
    for (const auto& entry : cardora::test::registry()) {
        if (!only.isEmpty() && only != QLatin1String(entry.name))
            continue;
        ran = true;
        std::unique_ptr<QObject> test(entry.factory());
        failures += QTest::qExec(test.get(), args);
    }
    if (!ran) {
        qWarning("No test class named %s", qPrintable(only));
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
