// The four settings files as the user's disk may hold them: the input is
// written as one of them, then everything that reads them runs, including
// deck look-ups for the names the id cache holds (deep "::" names too).
#include "FuzzSupport.h"

#include "model/PreferencesManager.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace cardora;

namespace {
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir& folder = fuzz::scratchFolder();
    static UserDefaults defaults(folder.filePath(QStringLiteral("defaults.ini")));
    static PreferencesManager manager(folder.filePath(QStringLiteral("data")), defaults);
    // Unreadable files set aside by the run before: a folder of thousands
    // would make every look-up slower.
    static const QDir dataFolder(folder.filePath(QStringLiteral("data")));
    for (const QString& name : dataFolder.entryList({QStringLiteral("*.corrupt-*")}, QDir::Files))
        QFile::remove(dataFolder.filePath(name));

    // The first byte names the file the rest is written as; the others keep
    // what earlier inputs left, so files meet in any combination. One file
    // per input keeps each run short, and the search quick.
    if (size == 0)
        return 0;
    const QString files[] = {manager.preferencesFileURL(), manager.windowStateFileURL(),
                             manager.deckConfigurationsFileURL(), manager.cacheFileURL()};
    writeFile(files[data[0] % 4], fuzz::bytes(data + 1, size - 1));

    manager.preferences();
    manager.windowState();
    manager.lastUsedDeck();
    manager.mainWindowPosition();
    manager.mainWindowSize();
    manager.browserWindowPosition();
    manager.browserWindowSize();
    manager.settingsWindowPosition();
    const DeckConfigurationStore store = manager.deckConfigurations();
    for (const DeckConfiguration& configuration : store.configurationsById)
        configuration.buildDeckContext();

    if (const auto cache = manager.load<PreferencesManager::CacheData>(manager.cacheFileURL());
        cache && cache->deckNameToIdCache) {
        // A few names suffice for the look-ups; every one of thousands
        // would make each input take long and the search crawl.
        for (const QString& name : cache->deckNameToIdCache->keys().mid(0, 16)) {
            manager.getDeckConfiguration(name);
            manager.childDeckNames(name);
        }
    }
    manager.getDeckConfiguration(QStringLiteral("Lang::French::Verbs"));
    return 0;
}
