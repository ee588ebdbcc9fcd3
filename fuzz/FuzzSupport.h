#pragma once
// Shared set-up of the fuzz targets: a Qt application object, and quiet
// output (log lines and Qt's warnings would be millions of lines; a fatal
// message still aborts, so libFuzzer reports it).

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace cardora::fuzz {

inline void setUp()
{
    if (!std::getenv("CARDORA_FUZZ_VERBOSE")) {
        if (!std::freopen("/dev/null", "w", stdout))
            std::abort();
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtFatalMsg) {
                std::fprintf(stderr, "%s\n", qPrintable(message));
                std::abort();
            }
        });
    }
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// A folder for the files a target writes: in memory where the machine has
// /dev/shm, as the atomic writes sync every file and a disk makes the
// search crawl.
inline QTemporaryDir& scratchFolder()
{
    static QTemporaryDir folder(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                    ? QStringLiteral("/dev/shm/cardora-fuzz-XXXXXX")
                                    : QDir::tempPath() + QStringLiteral("/cardora-fuzz-XXXXXX"));
    if (!folder.isValid())
        std::abort();
    return folder;
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(bytes(data, size));
}

} // namespace cardora::fuzz

// Every target defines LLVMFuzzerTestOneInput; this runs once before it.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    cardora::fuzz::setUp();
    return 0;
}
