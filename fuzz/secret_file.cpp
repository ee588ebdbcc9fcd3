// The 0600 secret file as the disk may hold it: read, then changed and read
// back through the store.
#include "FuzzSupport.h"

#include "platform/FileSecretStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir& folder = fuzz::scratchFolder();
    // A folder of its own each time: an unreadable file is set aside next to it.
    QDir(folder.filePath(QStringLiteral("store"))).removeRecursively();
    QDir().mkpath(folder.filePath(QStringLiteral("store")));
    const QString path = folder.filePath(QStringLiteral("store/secrets.json"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    FileSecretStore store(path);
    const QString key = QStringLiteral("supabase.session");
    store.value(key);
    store.value(QStringLiteral("other"));
    try {
        const QByteArray value = QByteArrayLiteral("{\"access_token\":\"a\"}");
        store.write(key, value);
        if (store.value(key) != value)
            std::abort();
        store.remove(key);
        if (store.value(key))
            std::abort();
    } catch (const std::exception&) {
        // A write may fail (the file is replaced atomically or not at all).
    }
    return 0;
}
