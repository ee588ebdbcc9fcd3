#include "PictureHelperProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <unistd.h>

namespace cardora::test {

namespace {

struct Helper {
    qint64 pid;
    double seconds;
};

QList<Helper> helpersOf(qint64 parentPid)
{
    QList<Helper> helpers;
    const QString parent = QString::number(parentPid);
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        const qsizetype close = line.lastIndexOf(u')');
        if (!line.contains(QStringLiteral("(cardora-picture)")) || close < 0)
            continue;
        const QStringList fields = line.mid(close + 2).split(u' ');
        if (fields.size() > 12 && fields.at(1) == parent && fields.at(0) != u"Z")
            helpers.append({pid.toLongLong(),
                            (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(::sysconf(_SC_CLK_TCK))});
    }
    return helpers;
}

} // namespace

QList<double> pictureHelpersOf(qint64 parentPid)
{
    QList<double> seconds;
    for (const Helper& helper : helpersOf(parentPid))
        seconds.append(helper.seconds);
    return seconds;
}

qint64 pictureHelperAtWork()
{
    for (const Helper& helper : helpersOf(QCoreApplication::applicationPid()))
        if (helper.seconds >= 1.0)
            return helper.pid;
    return 0;
}

bool aPictureHelperIsAtWork()
{
    return pictureHelperAtWork() != 0;
}

} // namespace cardora::test
