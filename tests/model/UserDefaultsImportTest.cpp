/*
 * Exercises the import that turns values held in a UserDefaults store into JSON files in the data
 * directory. The tests build a ModelFixture, seed f.defaults or place files on disk, and only then
 * call f.start(), because the import runs as part of starting. Results are read back from the raw
 * files and through f.manager, so what was written and what the model sees are both covered. Where
 * messages matter, a LogCapture is created just before the start it watches.
 */
#include "LogCapture.h"
#include "ModelFixture.h"
#include "TestRegistry.h"

#include <QJsonArray>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// The older shape: an object keyed by deck name under "configurations", where the newer one has an
// array under "configurationsById". Tests use it to tell the two apart after import.
const QByteArray olderStore =
    R"({"configurations":{"Lang::French":{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","deckName":"Lang::French",
        "prompt":"p","sampleCards":[],"targetLanguage":"fr"}}})";
} // namespace

class UserDefaultsImportTest : public QObject {
    Q_OBJECT
private slots:
    // An empty store still produces two files. The deck configuration and cache files must not
    // appear when there is nothing to put in them.
    void nothingStoredWritesDefaults()
    {
        ModelFixture f;
        LogCapture log;
        f.start();
        QCOMPARE(f.files(), (QStringList{"preferences.json", "window_state.json"}));
        // There is no "lastUsedDeck" key in the expected object: an unset value is left out
        // instead of being written as null or an empty string.
        QCOMPARE(readJsonObject(f.file("preferences.json")),
                 parseJson(R"({"cardType":"Basic","grammarType":"choice","aiGenerationEnabled":false,
                    "strokeOrderEnabled":false,"imageOcclusionHideAll":false,"deckIdMigrationDone":false})"));
        QCOMPARE(readJsonObject(f.file("window_state.json")), QJsonObject());
        // The comparison is exact, so it also fixes the order: preferences are saved before the
        // window state, and the success lines come last.
        QCOMPARE(log.lines(), (QStringList{"🔄 Migrating configuration from UserDefaults to files...",
                                           "💾 Saved preferences.json", "💾 Saved window_state.json",
                                           "✅ Migration complete! All configuration data saved to:",
                                           "   " + f.dataDir()}));
    }

    void importsEveryKey()
    {
        ModelFixture f;
        UserDefaults& d = *f.defaults;
        d.set("lastUsedDeck", "Lang::French");
        d.set("cardType", "Cloze");
        d.set("grammarType", "order");
        d.set("aiGenerationEnabled", true);
        d.set("strokeOrderEnabled", true);
        d.set("imageOcclusionHideAll", true);
        d.set("deckIdMigrationDone", true);
        // This zero is a real coordinate because its partner is 300, while the browser position
        // below is zero in both parts and counts as not set.
        d.set("windowPositionX", 0);
        d.set("windowPositionY", 300);
        d.set("browserWindowPositionX", 0);
        d.set("browserWindowPositionY", 0);
        // The fraction shows that sizes are not cut down to whole numbers on the way to the file.
        d.set("browserWindowWidth", 800.5);
        d.set("browserWindowHeight", 600);
        d.set("deckConfigurations", olderStore);
        // The second number is the largest qint64. A double holds integers exactly only up to
        // 2^53, so passing through one would change it.
        d.set("deckNameToIdCache", QByteArray(R"({"Lang::French":1700000000123,"Big":9223372036854775807})"));

        f.start();
        QCOMPARE(readJsonObject(f.file("preferences.json")),
                 parseJson(R"({"lastUsedDeck":"Lang::French","cardType":"Cloze","grammarType":"order",
                    "aiGenerationEnabled":true,"strokeOrderEnabled":true,"imageOcclusionHideAll":true,
                    "deckIdMigrationDone":true})"));
        // A zero beside a value is kept; a pair of zeros and a missing pair are not.
        QCOMPARE(readJsonObject(f.file("window_state.json")),
                 parseJson(R"({"mainWindowX":0,"mainWindowY":300,"browserWindowWidth":800.5,"browserWindowHeight":600})"));

        // Entries of the older shape stay keyed by name in legacyByName after import; they are not
        // converted into configurationsById.
        const DeckConfigurationStore store = f.manager->deckConfigurations();
        QVERIFY(store.configurationsById.isEmpty());
        QCOMPARE(store.legacyByName->keys(), QStringList{"Lang::French"});
        QCOMPARE(store.legacyByName->value("Lang::French").targetLanguage, std::optional<QString>("fr"));
        const QJsonObject written = readJsonObject(f.file("deck_configurations.json"));
        QCOMPARE(written.value("configurationsById").toArray(), QJsonArray());

        // Loading from the cache file's path checks the ids after a full trip through disk, not
        // just a value held in memory.
        QCOMPARE(*f.manager->load<PreferencesManager::CacheData>(f.manager->cacheFileURL())->deckNameToIdCache,
                 (QMap<QString, qint64>{{"Lang::French", 1700000000123}, {"Big", std::numeric_limits<qint64>::max()}}));

        // The old keys stay where they were.
        QCOMPARE(d.string("cardType"), std::optional<QString>("Cloze"));
        QVERIFY(d.boolValue("aiGenerationEnabled"));
    }

    // Qt Test pairs this with the function of the same name without "_data" and runs that once per
    // row. The rows fail at different depths: bytes that do not parse, objects whose members have
    // the wrong type (a number for a configuration, a string for an id), and a top level that is
    // not an object.
    void undecodableBytesAreDroppedSilently_data()
    {
        QTest::addColumn<QByteArray>("configurations");
        QTest::addColumn<QByteArray>("cache");
        QTest::newRow("not JSON") << QByteArray("garbage") << QByteArray("garbage");
        QTest::newRow("wrong shapes") << QByteArray(R"({"configurationsById":[1]})") << QByteArray(R"({"A":"1"})");
        QTest::newRow("arrays") << QByteArray("[]") << QByteArray("[]");
    }

    // Bad bytes under these two keys must not stop the rest of the import: the other two files are
    // still written, and no file is made from the bad data.
    void undecodableBytesAreDroppedSilently()
    {
        QFETCH(QByteArray, configurations);
        QFETCH(QByteArray, cache);
        ModelFixture f;
        f.defaults->set("deckConfigurations", configurations);
        f.defaults->set("deckNameToIdCache", cache);
        LogCapture log;
        f.start();
        QCOMPARE(f.files(), (QStringList{"preferences.json", "window_state.json"}));
        // Five is the number of lines logged when nothing is stored, so a warning about the bad
        // bytes would make this fail.
        QCOMPARE(log.lines().size(), 5);
    }

    void runsOnlyWithoutPreferencesFile()
    {
        ModelFixture f;
        f.defaults->set("cardType", "Cloze");
        f.start();
        // "Image" differs from the stored "Cloze", so a second import would show itself by
        // bringing the old value back.
        f.manager->setCardType("Image");

        LogCapture log;
        f.start();
        QCOMPARE(log.lines(), QStringList{"✅ Configuration files already exist, skipping migration"});
        QCOMPARE(f.manager->cardType(), QStringLiteral("Image"));

        // Within one process it runs once, even if the file goes away.
        QFile::remove(f.file("preferences.json"));
        log.clear();
        // With the file gone, its existence can no longer hold the import back. The empty log
        // shows that not even the skip message is written.
        f.manager->migrateFromUserDefaults();
        QVERIFY(log.lines().isEmpty());
        QVERIFY(!QFile::exists(f.file("preferences.json")));
    }

    void newerFilesAreNotReplaced()
    {
        ModelFixture f;
        // The stored values differ from those in the files below, for example 10 and 20 against
        // 500 and 600, so any overwrite is visible.
        f.defaults->set("windowPositionX", 10);
        f.defaults->set("windowPositionY", 20);
        f.defaults->set("deckConfigurations", olderStore);
        f.defaults->set("deckNameToIdCache", QByteArray(R"({"Old":1})"));
        f.defaults->set("deckIdMigrationDone", true);

        // Newer files, written since; only "preferences.json" is missing.
        QDir().mkpath(f.dataDir());
        const QByteArray window = R"({"mainWindowX":500,"mainWindowY":600})";
        // The array holds a bare 42 beside a real configuration. Loading and saving the file again
        // could lose such an entry, which the byte comparison below would catch.
        const QByteArray store = R"({"configurationsById":[42,{"id":"7C9E6679-7425-40DE-944B-E07FC1F90AE7","deckName":"New","prompt":"","sampleCards":[]}]})";
        const QByteArray cache = R"({"deckNameToIdCache":{"New":42}})";
        writeFile(f.file("window_state.json"), window);
        writeFile(f.file("deck_configurations.json"), store);
        writeFile(f.file("cache.json"), cache);

        f.start();
        QCOMPARE(readFile(f.file("window_state.json")), window);
        QCOMPARE(readFile(f.file("deck_configurations.json")), store);
        QCOMPARE(readFile(f.file("cache.json")), cache);
        // No preferences file was placed on disk, so this true can only have come from the old
        // store: the import ran and still left the other files alone.
        QVERIFY(f.manager->preferences().deckIdMigrationDone);
        QCOMPARE(f.files(), (QStringList{"cache.json", "deck_configurations.json", "preferences.json", "window_state.json"}));
    }
};

CARDORA_TEST(UserDefaultsImportTest)
#include "UserDefaultsImportTest.moc"
