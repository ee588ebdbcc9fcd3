// The one-time import from an older layout's user-defaults file (an INI file
// as QSettings writes it) into the JSON settings files.
#include "FuzzSupport.h"

#include "model/PreferencesManager.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace cardora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir& folder = fuzz::scratchFolder();
    const QString iniPath = folder.filePath(QStringLiteral("import/Cardora.ini"));
    const QString dataPath = folder.filePath(QStringLiteral("data"));
    // A damaged file is set aside next to it: a fresh folder each time.
    QDir(folder.filePath(QStringLiteral("import"))).removeRecursively();
    QDir().mkpath(folder.filePath(QStringLiteral("import")));
    {
        QFile file(iniPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    {
        UserDefaults defaults(iniPath);
        PreferencesManager manager(dataPath, defaults); // runs the import
        manager.preferences();
        manager.windowState();
        manager.deckConfigurations();
    }
    QDir(dataPath).removeRecursively();
    return 0;
}
