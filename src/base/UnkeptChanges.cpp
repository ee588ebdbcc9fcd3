#include "base/UnkeptChanges.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>

namespace cardora {

namespace {
struct Writer {
    QPointer<QObject> context;
    std::function<void()> writeAgain;
};
QList<Writer> g_writers;
int g_failing = 0;
// Set while the writers run: their own writes that go through ask for no
// further round, or a file that keeps failing would be written for ever.
bool g_writing = false;
bool g_scheduled = false;
} // namespace

void UnkeptChanges::addWriter(QObject* context, std::function<void()> writeAgain)
{
    g_writers.removeIf([](const Writer& writer) { return !writer.context; });
    g_writers.append({context, std::move(writeAgain)});
}

int UnkeptChanges::count()
{
    return g_failing;
}

void UnkeptChanges::writeAgain()
{
    if (g_writing || g_failing == 0)
        return;
    g_writing = true;
    // A writer may add another: the round runs on a copy.
    const QList<Writer> round = g_writers;
    for (const Writer& writer : round)
        if (writer.context)
            writer.writeAgain();
    g_writing = false;
}

void UnkeptChanges::failingChanged(bool wasFailing, bool isFailing)
{
    g_failing += int(isFailing) - int(wasFailing);
}

void UnkeptChanges::writeSucceeded()
{
    if (g_writing || g_scheduled || g_failing == 0)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // Not inside the store's write: it has its own bookkeeping to finish.
    g_scheduled = true;
    QTimer::singleShot(0, app, [] {
        g_scheduled = false;
        writeAgain();
    });
}

} // namespace cardora
