/*
 * Reads the memory, CPU time, thread names and children of a process from the text files of /proc.
 * The free functions read afresh at each call and give a fallback when a file cannot be opened.
 * Watch builds on them: repeated calls of sample() keep the peaks and a sliding second of the main
 * thread's ticks, while a PingProber, if asked for, times the window on its own thread.
 */
#include "ProcessProbe.h"

#include "PingProber.h"

#include <QDir>
#include <QFile>

#include <unistd.h>

namespace cardora::test {

namespace {

QList<qint64> numbersOf(const QString& path)
{
    QFile file(path);
    QList<qint64> numbers;
    if (!file.open(QIODevice::ReadOnly))
        return numbers;
    const QString text = QString::fromLatin1(file.readAll());
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
        numbers.append(word.toLongLong());
    return numbers;
}

// The fields of a process's or thread's stat after its name; empty once gone.
QList<QByteArray> statFields(const QString& path)
{
    QFile stat(path);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The name may itself hold spaces and brackets, so the split starts after the last bracket:
    // "42 (a) b) S 1" gives "S" and "1".
    return line.mid(line.lastIndexOf(')') + 2).split(' ');
}

qint64 ticksOf(const QList<QByteArray>& fields)
{
    // User and system time, fields 14 and 15 of stat; the state, field 3, is index 0 here. Callers
    // check for 13 fields first.
    return fields.at(11).toLongLong() + fields.at(12).toLongLong();
}

QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    // Each thread's file lists just the children of that thread, so all are read.
    for (const QString& task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        children += numbersOf(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
    return children;
}

} // namespace

qint64 residentBytes(qint64 pid)
{
    const QList<qint64> pages = numbersOf(QStringLiteral("/proc/%1/statm").arg(pid));
    return pages.size() > 1 ? pages.at(1) * ::sysconf(_SC_PAGESIZE) : 0;
}

namespace {
// The CPU time in a stat file of /proc, in seconds; -1 for a zombie or none.
double secondsIn(const QString& stat)
{
    const QList<QByteArray> fields = statFields(stat);
    // A zombie has ended its work.
    if (fields.size() < 13 || fields.at(0) == "Z")
        return -1;
    return double(ticksOf(fields)) / double(::sysconf(_SC_CLK_TCK));
}
} // namespace

double cpuSeconds(qint64 pid)
{
    return secondsIn(QStringLiteral("/proc/%1/stat").arg(pid));
}

QStringList threadNames(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    QStringList names;
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + u'/' + task + QStringLiteral("/comm"));
        // A thread that ended since the listing goes by its id, so the count still holds.
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : task);
    }
    names.sort();
    return names;
}

qint64 workingPictureHelperOf(qint64 pid)
{
    qint64 busiest = 0;
    for (qint64 child : childrenOf(pid)) {
        QFile name(QStringLiteral("/proc/%1/comm").arg(child));
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "cardora-picture"
            && (busiest == 0 || cpuSeconds(child) > cpuSeconds(busiest)))
            busiest = child;
    }
    return busiest;
}

Watch::Watch(qint64 pid)
    : m_pid(pid)
{
    m_clock.start();
}

// Defined here, where PingProber is complete, as the unique_ptr needs to delete it.
Watch::~Watch() = default;

bool Watch::pingWindow(quint32 window)
{
    m_prober = std::make_unique<PingProber>();
    if (!m_prober->ready())
        return false;
    m_prober->start(window);
    return true;
}

double Watch::worstAnswerMs() const
{
    return m_prober ? m_prober->worstMs() : 0;
}

void Watch::sample()
{
    qint64 tree = residentBytes(m_pid);
    m_peakCardora = std::max(m_peakCardora, tree);
    for (qint64 child : childrenOf(m_pid))
        tree += residentBytes(child);
    m_peakTree = std::max(m_peakTree, tree);
    // The GUI thread is the process's first.
    const QList<QByteArray> fields = statFields(QStringLiteral("/proc/%1/task/%1/stat").arg(m_pid));
    if (fields.size() < 13)
        return;
    const qint64 ticks = ticksOf(fields);
    const qint64 now = m_clock.elapsed();
    m_samples.append({now, ticks});
    // At 100 ticks a second, 100 ticks at 0 ms and 160 at 1000 ms make 0.6 s; at 1200 ms the first
    // sample is too old. Samples over a second apart leave only the new one to compare with
    // itself, so sample() must run more often.
    for (const auto& [at, before] : m_samples)
        if (now - at <= 1000)
            m_worstSecond = std::max(m_worstSecond, double(ticks - before) / double(::sysconf(_SC_CLK_TCK)));
    while (!m_samples.isEmpty() && now - m_samples.first().first > 1000)
        m_samples.removeFirst();
}

} // namespace cardora::test
