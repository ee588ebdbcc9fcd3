#include "base/Log.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>
#include <QMap>

#include <cmath>
#include <cstdio>

namespace cardora {

namespace {
QMap<int, LogObserver>& observers()
{
    static QMap<int, LogObserver> map;
    return map;
}
int nextHandle = 1;
} // namespace

namespace {
// One write a line: a line from another thread never lands inside it.
void writeOut(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void tellObservers(const QString& line)
{
    const auto current = observers(); // an observer may remove itself
    for (const auto& observer : current)
        observer(line);
}
} // namespace

void logLine(const QString& line)
{
    writeOut(line);
    tellObservers(line);
}

void logLineFromAnyThread(const QString& line)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        logLine(line);
        return;
    }
    // Out at once, even while the GUI thread waits for this one (a quit);
    // the observers live on the GUI thread.
    writeOut(line);
    QMetaObject::invokeMethod(app, [line] { tellObservers(line); }, Qt::QueuedConnection);
}

QString logNumber(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (value == std::floor(value) && std::fabs(value) < 1e16)
        return QString::number(value, 'f', 0) + QStringLiteral(".0");
    const double magnitude = std::fabs(value);
    if (magnitude >= 1e16 || magnitude < 1e-4) {
        return QString::number(value, 'e', QLocale::FloatingPointShortest);
    }
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

int addLogObserver(LogObserver observer)
{
    const int handle = nextHandle++;
    observers().insert(handle, std::move(observer));
    return handle;
}

void removeLogObserver(int handle)
{
    observers().remove(handle);
}

} // namespace cardora
