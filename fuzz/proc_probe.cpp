// The look for a running Anki in a fake /proc: the input is one process's
// executable link target, a line break, then its command line (NUL-separated).
#include "FuzzSupport.h"

#include "anki/AnkiConnectService.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("proc"));
    QDir(root).removeRecursively();
    const QString process = root + QStringLiteral("/4242");
    QDir().mkpath(process);
    QDir().mkpath(root + QStringLiteral("/self")); // not a process id

    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\n');
    const QByteArray target = (split < 0 ? input : input.left(split)).split('\0').first();
    const QByteArray commandLine = split < 0 ? QByteArray() : input.mid(split + 1);
    if (!target.isEmpty() && ::symlink(target.constData(), QFile::encodeName(process + QStringLiteral("/exe")).constData()) != 0)
        return 0; // not a possible link target
    QFile file(process + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::WriteOnly) || file.write(commandLine) != commandLine.size())
        std::abort();
    file.close();

    AnkiConnectService service(QUrl(QStringLiteral("http://127.0.0.1:8765")));
    service.setProcessRoot(root);
    service.isAnkiProcessRunning();
    return 0;
}
