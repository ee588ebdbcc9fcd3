// The four settings files as the user's disk may hold them: the input is
// written as each of them, then everything that reads them runs, including
// deck look-ups for every name the id cache holds (deep "::" names too).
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
    static const QDir data(folder.filePath(QStringLiteral("data")));
    for (const QString& name : data.entryList({QStringLiteral("*.corrupt-*")}, QDir::Files))
        QFile::remove(data.filePath(name));

    const QByteArray input = fuzz::bytes(data, size);
    for (const QString& path : {manager.preferencesFileURL(), manager.windowStateFileURL(),
                                manager.deckConfigurationsFileURL(), manager.cacheFileURL()})
        writeFile(path, input);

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
        for (const QString& name : cache->deckNameToIdCache->keys()) {
            manager.getDeckConfiguration(name);
            manager.childDeckNames(name);
        }
    }
    manager.getDeckConfiguration(QStringLiteral("Lang::French::Verbs"));
    return 0;
}
