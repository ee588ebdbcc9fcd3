/*
 * Checks how PreferencesManager keeps the user's settings on disk: the JSON it writes, the
 * defaults it falls back to, and what becomes of a change when a file cannot be read or written. A
 * test brings a file into some state, makes changes through the setters, and compares the file,
 * the getters, the log, or the notices from firstChangeNotKept() and whenKeptAgain().
 * NoFreeDescriptors and FullDisk cause faults for as long as they live, so their scopes decide
 * which calls fail. The order of calls matters, since asking about a failure also marks it as
 * told.
 */
#include "FullDisk.h"
#include "LogCapture.h"
#include "ModelFixture.h"
#include "NoFreeDescriptors.h"
#include "TestRegistry.h"

#include <QJsonArray>
#include <QTest>

#include <optional>

using namespace cardora;
using namespace cardora::test;

namespace {
// Finds the copies by pattern, because what follows the dash is up to the manager; the tests take
// the full name from this list.
QStringList corruptCopies(const QString& dir, const QString& name)
{
    return QDir(dir).entryList({name + ".corrupt-*"}, QDir::Files);
}

// Four changes of the user's to one file, each to a part of its own, and
// whether the file on disk holds one.
enum class SettingsFile { preferences, windowState, deckConfigurations };

QString pathOf(const PreferencesManager& m, SettingsFile file)
{
    switch (file) {
    case SettingsFile::preferences: return m.preferencesFileURL();
    case SettingsFile::windowState: return m.windowStateFileURL();
    case SettingsFile::deckConfigurations: return m.deckConfigurationsFileURL();
    }
    return {};
}

// Takes n from 0 to 3. The preference values all differ from the defaults, since finding a default
// in the file would not prove that the change arrived.
void change(PreferencesManager& m, SettingsFile file, int n)
{
    switch (file) {
    case SettingsFile::preferences:
        if (n == 0)
            m.setCardType("Cloze");
        else if (n == 1)
            m.setGrammarType("order");
        else if (n == 2)
            m.setStrokeOrderEnabled(true);
        else
            m.setImageOcclusionHideAll(true);
        return;
    case SettingsFile::windowState:
        if (n == 0)
            m.setMainWindowPosition(QPointF(11, 12));
        else if (n == 1)
            m.setMainWindowSize(QSizeF(400, 500));
        else if (n == 2)
            m.setSettingsWindowPosition(QPointF(30, 40));
        else
            m.setBrowserWindowSize(QSizeF(600, 700));
        return;
    case SettingsFile::deckConfigurations:
        // A configuration without a deck id is stored under its name, which is why fileHolds()
        // looks in legacyByName.
        m.saveDeckConfiguration(DeckConfiguration("Deck " + QString::number(n)));
        return;
    }
}

// Reads the file and not the manager, because the getters also show changes that have not reached
// the disk.
bool fileHolds(const QString& path, SettingsFile file, int n)
{
    const QJsonObject json = readJsonObject(path);
    switch (file) {
    case SettingsFile::preferences: {
        // Indexed by n in the order of the branches in change(), so the two have to be altered
        // together.
        const char* keys[] = {"cardType", "grammarType", "strokeOrderEnabled", "imageOcclusionHideAll"};
        const QJsonValue values[] = {"Cloze", "order", true, true};
        return json.value(keys[n]) == values[n];
    }
    case SettingsFile::windowState: {
        // One field stands for the pair: n = 1 sets a size of 400 by 500, and only the width is
        // looked up.
        const char* keys[] = {"mainWindowX", "mainWindowWidth", "settingsWindowX", "browserWindowWidth"};
        const double values[] = {11, 400, 30, 600};
        return json.value(keys[n]) == values[n];
    }
    case SettingsFile::deckConfigurations: {
        const auto store = DeckConfigurationStore::fromJson(json);
        return store && store->legacyByName && store->legacyByName->contains("Deck " + QString::number(n));
    }
    }
    return false;
}
} // namespace

class PreferencesManagerTest : public QObject {
    Q_OBJECT
private slots:
    void defaultsWithoutFiles()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        // Starts after startEmpty(), so that lines logged by the import do not count against the
        // check for an empty log.
        LogCapture log;
        QCOMPARE(m.preferences(), PreferencesManager::AppPreferences());
        QVERIFY(!m.lastUsedDeck());
        QCOMPARE(m.cardType(), QStringLiteral("Basic"));
        QCOMPARE(m.grammarType(), QStringLiteral("choice"));
        QVERIFY(!m.aiGenerationEnabled() && !m.strokeOrderEnabled() && !m.imageOcclusionHideAll());
        QCOMPARE(m.windowState(), PreferencesManager::WindowState());
        QVERIFY(!m.mainWindowPosition() && !m.browserWindowSize() && !m.settingsWindowPosition());
        const DeckConfigurationStore store = m.deckConfigurations();
        QVERIFY(store.configurationsById.isEmpty());
        // Without a file the map by name is there but empty, which is not the same as absent.
        QVERIFY(store.legacyByName && store.legacyByName->isEmpty());
        QVERIFY(log.lines().isEmpty());
        // Reading must not create files either; only a change does.
        QVERIFY(f.files().isEmpty());
    }

    void settingOneValueWritesTheWholeRecord()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        LogCapture log;
        // One setter writes every field, defaults included. Only lastUsedDeck is left out of the
        // file, because it has no value yet.
        m.setGrammarType("order");
        QCOMPARE(readJsonObject(f.file("preferences.json")),
                 parseJson(R"({"cardType":"Basic","grammarType":"order","aiGenerationEnabled":false,
                    "strokeOrderEnabled":false,"imageOcclusionHideAll":false,"deckIdMigrationDone":false})"));
        // The file's own line comes first, then the one for the setting.
        QCOMPARE(log.lines(), (QStringList{"💾 Saved preferences.json", "💾 Saved grammar type: order"}));

        m.setLastUsedDeck(QStringLiteral("Lang::French"));
        m.setCardType("Cloze");
        m.setAiGenerationEnabled(true);
        m.setStrokeOrderEnabled(true);
        m.setImageOcclusionHideAll(true);
        QCOMPARE(readJsonObject(f.file("preferences.json")),
                 parseJson(R"({"lastUsedDeck":"Lang::French","cardType":"Cloze","grammarType":"order",
                    "aiGenerationEnabled":true,"strokeOrderEnabled":true,"imageOcclusionHideAll":true,
                    "deckIdMigrationDone":false})"));
        QVERIFY(log.contains("💾 Saved stroke order enabled: true"));
        QVERIFY(log.contains("💾 Saved image occlusion hide all mode: true"));

        // Clearing the deck removes its key instead of writing a null.
        m.setLastUsedDeck(std::nullopt);
        QVERIFY(!readJsonObject(f.file("preferences.json")).contains("lastUsedDeck"));

        // Keys come out sorted.
        const QByteArray text = readFile(f.file("preferences.json"));
        // Looks at the raw bytes, since a QJsonObject sorts its keys itself and would hide their
        // order in the file.
        QVERIFY(text.indexOf("aiGenerationEnabled") < text.indexOf("cardType"));
        QVERIFY(text.indexOf("cardType") < text.indexOf("deckIdMigrationDone"));
    }

    void filesAreReadAnewEveryTime()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        // Written past the manager, so a value it remembered would show up as a wrong card type.
        // The null deck reads as none, and the unknown key extra does not make the file
        // unreadable.
        writeFile(f.file("preferences.json"),
                  R"({"lastUsedDeck":null,"cardType":"Image","grammarType":"form","aiGenerationEnabled":true,
                     "strokeOrderEnabled":false,"imageOcclusionHideAll":false,"deckIdMigrationDone":true,"extra":1})");
        QCOMPARE(m.cardType(), QStringLiteral("Image"));
        QVERIFY(!m.lastUsedDeck());
        QVERIFY(m.preferences().deckIdMigrationDone);
        writeFile(f.file("preferences.json"),
                  R"({"cardType":"Basic","grammarType":"form","aiGenerationEnabled":false,
                     "strokeOrderEnabled":false,"imageOcclusionHideAll":false,"deckIdMigrationDone":true})");
        QCOMPARE(m.cardType(), QStringLiteral("Basic"));
        QVERIFY(!m.aiGenerationEnabled());

        // Unknown keys are dropped on the next write; a null last deck stays out.
        m.setCardType("Basic");
        QVERIFY(!readJsonObject(f.file("preferences.json")).contains("extra"));
        QVERIFY(!readJsonObject(f.file("preferences.json")).contains("lastUsedDeck"));
    }

    void unreadableFilesGiveDefaults_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");

        // The four fields that are valid in each row using them, so that such a row fails only for
        // the reason in its name.
        const QByteArray prefsTail = R"("grammarType":"choice","aiGenerationEnabled":false,"strokeOrderEnabled":false,"imageOcclusionHideAll":false)";
        // One absent field makes the whole record unreadable: even the deck "Old" is not taken
        // over, and plain defaults come back.
        QTest::newRow("preferences without migration flag")
            << "preferences.json" << QByteArray(R"({"lastUsedDeck":"Old","cardType":"Basic",)" + prefsTail + "}");
        QTest::newRow("preferences with null card type")
            << "preferences.json" << QByteArray(R"({"cardType":null,"deckIdMigrationDone":false,)" + prefsTail + "}");
        QTest::newRow("preferences with string boolean")
            << "preferences.json" << QByteArray(R"({"cardType":"Basic","deckIdMigrationDone":"false",)" + prefsTail + "}");
        QTest::newRow("preferences not JSON") << "preferences.json" << QByteArray("{ nope");
        // Valid JSON, but not an object.
        QTest::newRow("preferences top-level array") << "preferences.json" << QByteArray("[]");
        // The wrong type of x also costs the valid y: no part of the record is used.
        QTest::newRow("window x as string") << "window_state.json" << QByteArray(R"({"mainWindowX":"10","mainWindowY":5})");
        // A file of zero bytes counts as unreadable and is logged, unlike a file that does not
        // exist.
        QTest::newRow("empty cache") << "cache.json" << QByteArray();
        QTest::newRow("cache id as string") << "cache.json" << QByteArray(R"({"deckNameToIdCache":{"A":"1"}})");
        // Ids are whole numbers; 1.25 is refused and not cut down to 1.
        QTest::newRow("cache id fractional") << "cache.json" << QByteArray(R"({"deckNameToIdCache":{"A":1.25}})");
        QTest::newRow("store odd array") << "deck_configurations.json" << QByteArray(R"({"configurationsById":[1]})");
    }

    void unreadableFilesGiveDefaults()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        writeFile(f.file(name), content);
        LogCapture log;
        if (name == "preferences.json")
            QCOMPARE(m.preferences(), PreferencesManager::AppPreferences());
        else if (name == "window_state.json")
            QCOMPARE(m.windowState(), PreferencesManager::WindowState());
        else if (name == "cache.json")
            QVERIFY(!m.load<PreferencesManager::CacheData>(m.cacheFileURL()));
        else
            QCOMPARE(m.deckConfigurations(), (DeckConfigurationStore{{}, QMap<QString, DeckConfiguration>()}));
        // One read gives one warning. What follows the colon is not compared.
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith("⚠️ Error reading " + name + ": "));
        // Reading alone never moves or changes the file.
        QCOMPARE(readFile(f.file(name)), content);
    }

    void unreadableFileIsSetAsideBeforeItIsReplaced()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        // Correct JSON, but several of the required fields are absent, so it is unreadable as
        // preferences.
        const QByteArray old = R"({"lastUsedDeck":"Precious","cardType":"Basic","grammarType":"choice"})";
        writeFile(f.file("preferences.json"), old);
        LogCapture log;
        m.setCardType("Cloze");

        // The new file holds the defaults and the one change...
        QCOMPARE(m.preferences().cardType, QStringLiteral("Cloze"));
        QVERIFY(!m.lastUsedDeck());
        // ...and the user's file is kept beside it, byte for byte.
        const QStringList copies = corruptCopies(f.dataDir(), "preferences.json");
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(f.dataDir() + "/" + copies.first()), old);
        // The log names the copy, so that the old settings can be found again.
        QVERIFY(log.contains(copies.first()));

        // A readable file is simply replaced.
        m.setCardType("Basic");
        QCOMPARE(corruptCopies(f.dataDir(), "preferences.json").size(), 1);
    }

    // The set-aside name is longer than a path may be, so the unreadable
    // file cannot be moved: it stays as it is and nothing replaces it.
    void anUnreadableFileThatCannotBeSetAsideIsKept()
    {
        // Set up by hand and not with ModelFixture, because the data folder needs a path of a
        // chosen length.
        TempEnvironment env;
        const QString name = QStringLiteral("/preferences.json");
        QString folder = env.root();
        // Adds folders until folder and file name together have 4080 characters. Each name gets at
        // most 200, as Linux file systems commonly allow 255 bytes for one, and the last is just
        // long enough to reach the total. Linux limits a path to 4096 bytes, which leaves room for
        // the file itself but not for the longer name of a copy.
        while (folder.size() + name.size() < 4080)
            folder += u'/' + QString(std::min<qsizetype>(200, 4080 - folder.size() - name.size() - 1), u'd');
        QVERIFY(QDir().mkpath(folder));
        UserDefaults defaults(env.root() + QStringLiteral("/defaults.ini"));
        PreferencesManager m(folder, defaults);
        // Ends right after a key, so it is not even JSON.
        const QByteArray old = R"({"lastUsedDeck":"Precious","cardType":)";
        writeFile(folder + name, old);
        LogCapture log;
        m.setCardType("Cloze");
        QCOMPARE(readFile(folder + name), old);
        QVERIFY(log.contains("⚠️ Error writing preferences.json: the unreadable file could not be set aside"));
    }

    void unreadableStoreIsSetAsideWhenSaving()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        // An id followed by its configuration, the flat form in which the store is written. The
        // configuration has nothing but a name, and this one entry is enough to make the whole
        // store unreadable.
        const QByteArray old = R"({"configurationsById":[1,{"deckName":"lost without this fix"}]})";
        writeFile(f.file("deck_configurations.json"), old);
        m.saveDeckConfiguration(DeckConfiguration("New"));
        // The new store starts from nothing, so New is its only deck; the old content lives on in
        // the copy alone.
        QCOMPARE(m.deckConfigurations().legacyByName->keys(), QStringList{"New"});
        const QStringList copies = corruptCopies(f.dataDir(), "deck_configurations.json");
        QCOMPARE(copies.size(), 1);
        QCOMPARE(readFile(f.dataDir() + "/" + copies.first()), old);
    }

    // Too many open files is no damage, and it passes. While it lasts,
    // every file stays where it is, byte for byte, and reads as what the
    // run last read of it with the user's changes since (the AI draft stays
    // on); the user is told they are not saved yet. The next access once a
    // file reads puts those changes on top of what it holds (another hand's
    // change to another key included), writes it, and the notice goes.
    void aChangeAtTheLimitGoesOnTopOfTheFileOnceItReads()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        const QByteArray preferences = R"({"lastUsedDeck":"Precious","cardType":"Cloze","grammarType":"choice",)"
                                       R"("aiGenerationEnabled":true,"strokeOrderEnabled":false,)"
                                       R"("imageOcclusionHideAll":false,"deckIdMigrationDone":true})";
        const QByteArray frames = R"({"mainWindowX":10,"mainWindowY":20,"mainWindowWidth":300})";
        const QMap<QString, QByteArray> files{{"preferences.json", preferences}, {"window_state.json", frames}};
        for (auto it = files.begin(); it != files.end(); ++it)
            writeFile(f.file(it.key()), it.value());
        // Read as at start; then another hand changes a key of its own.
        QCOMPARE(m.cardType(), QStringLiteral("Cloze"));
        // Called just for the read: it gives the manager a last known state of this file, as the
        // check before it does for the preferences.
        m.windowState();
        QByteArray otherHand = preferences;
        // Touches a key that the user does not change below, so both sides' changes have to
        // survive when they meet.
        otherHand.replace(R"("grammarType":"choice")", R"("grammarType":"order")");
        writeFile(f.file("preferences.json"), otherHand);
        QObject listener;
        QStringList keptAgain;
        m.whenKeptAgain(&listener, [&keptAgain](const QString& path) { keptAgain << QFileInfo(path).fileName(); });
        LogCapture log;
        {
            // No file can be opened until the end of this block, so the reads and writes in it
            // fail.
            const NoFreeDescriptors none;
            // The file says true and the default is false, so true shows that the last read is in
            // use and not the defaults.
            QVERIFY(m.aiGenerationEnabled());
            m.setLastUsedDeck(QStringLiteral("Other"));
            m.setStrokeOrderEnabled(true);
            m.setMainWindowPosition(QPointF(1, 2));
            QCOMPARE(m.lastUsedDeck(), std::optional<QString>("Other"));
            QVERIFY(m.aiGenerationEnabled());
            QCOMPARE(m.cardType(), QStringLiteral("Cloze"));
            QCOMPARE(m.mainWindowPosition(), std::optional(QPointF(1, 2)));
            // keepsChanges() stays true, because the changes are held and will be written later.
            // The first question then reports them as unsaved, and the second gets no answer, as
            // the failure has been told by then.
            QVERIFY(m.keepsChanges(m.preferencesFileURL()));
            QCOMPARE(m.firstChangeNotKept(m.preferencesFileURL()), std::optional(ChangeNotKept::unsaved));
            QVERIFY(!m.firstChangeNotKept(m.preferencesFileURL()));
        }
        QVERIFY(log.contains("⚠️ Error reading preferences.json: "));
        QVERIFY(log.lines().filter("💾").isEmpty());
        // Compared with the other hand's text and not with the one read at the start: that change
        // must still be there too.
        QCOMPARE(readFile(f.file("preferences.json")), otherHand);
        QCOMPARE(readFile(f.file("window_state.json")), frames);
        QVERIFY(keptAgain.isEmpty());

        // The next access of each.
        QVERIFY(m.aiGenerationEnabled());
        // A getter is enough to bring held changes to disk. The check before this one did it for
        // the preferences, this one does it for the window frames.
        QCOMPARE(m.mainWindowPosition(), std::optional(QPointF(1, 2)));
        // Which file is reported first does not matter, so the names are sorted before they are
        // compared.
        keptAgain.sort();
        QCOMPARE(keptAgain, (QStringList{"preferences.json", "window_state.json"}));
        QVERIFY(!m.firstChangeNotKept(m.preferencesFileURL()));
        for (auto it = files.begin(); it != files.end(); ++it)
            QVERIFY2(corruptCopies(f.dataDir(), it.key()).isEmpty(), qPrintable(it.key()));
        // The file is put together key by key: lastUsedDeck and strokeOrderEnabled come from the
        // user, grammarType from the other hand, and the rest from what was there.
        const QJsonObject written = readJsonObject(f.file("preferences.json"));
        QCOMPARE(written.value("lastUsedDeck").toString(), QStringLiteral("Other"));
        QCOMPARE(written.value("strokeOrderEnabled").toBool(), true);
        QCOMPARE(written.value("aiGenerationEnabled").toBool(), true);
        QCOMPARE(written.value("cardType").toString(), QStringLiteral("Cloze"));
        QCOMPARE(written.value("grammarType").toString(), QStringLiteral("order"));
        const QJsonObject frame = readJsonObject(f.file("window_state.json"));
        // The user moved x from 10 to 1, while the width of 300 was not touched and must come
        // through the fault.
        QCOMPARE(frame.value("mainWindowX").toDouble(), 1.0);
        QCOMPARE(frame.value("mainWindowWidth").toDouble(), 300.0);
        // The next run reads them so.
        UserDefaults defaults(f.dataDir() + "/defaults.ini");
        // A second manager on the same folder has none of the first one's memory, so what it
        // returns comes from the disk.
        PreferencesManager next(f.dataDir(), defaults);
        QCOMPARE(next.lastUsedDeck(), std::optional<QString>("Other"));
        QCOMPARE(next.grammarType(), QStringLiteral("order"));
        QVERIFY(next.strokeOrderEnabled());
    }

    // A file not read before the limit came goes on from defaults, and the
    // changes made from them go on top of it once it reads.
    void aFileNeverReadTakesTheChangesOnTopOnceItReads()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        writeFile(f.file("preferences.json"), R"({"lastUsedDeck":"Precious","cardType":"Cloze","grammarType":"order",)"
                                              R"("aiGenerationEnabled":false,"strokeOrderEnabled":false,)"
                                              R"("imageOcclusionHideAll":false,"deckIdMigrationDone":true})");
        {
            const NoFreeDescriptors none;
            // Nothing has been read yet, so this is the default and not the file's own false.
            QVERIFY(!m.aiGenerationEnabled());
            m.setAiGenerationEnabled(true);
            QVERIFY(m.aiGenerationEnabled());
        }
        // The first access with descriptors free again: it reads the file, puts the one changed
        // key on top and writes the result.
        QVERIFY(m.aiGenerationEnabled());
        const QJsonObject written = readJsonObject(f.file("preferences.json"));
        QCOMPARE(written.value("aiGenerationEnabled").toBool(), true);
        // The deck, the card type and the grammar type all differ from the defaults, so a file
        // written from defaults alone would fail here.
        QCOMPARE(written.value("lastUsedDeck").toString(), QStringLiteral("Precious"));
        QCOMPARE(written.value("cardType").toString(), QStringLiteral("Cloze"));
        QCOMPARE(written.value("grammarType").toString(), QStringLiteral("order"));
    }

    // Whoever lets the user change a file asks afterwards whether to say it
    // was not saved: yes once a run for a file that could not be read, and
    // for no other file, however often it is asked.
    void aChangeNotKeptIsToldOncePerFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("linkTo");     // the file as a link to this one instead
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("kept");
        const QByteArray frames = R"({"mainWindowX":10,"mainWindowY":20})";
        QTest::newRow("read") << frames << QString() << true << true;
        // The flag only decides whether the first read has a free descriptor. Here there is no
        // file and none is free, and changes are still kept.
        QTest::newRow("missing") << QByteArray() << QString() << false << true;
        // Damage does not stand in the way of a change: the bad file is set aside and a new one
        // takes its place.
        QTest::newRow("damaged, set aside") << QByteArray("{not json") << QString() << true << true;
        // The limit of open files passes: the next read after it reads.
        QTest::newRow("not opened at the limit of open files") << frames << QString() << false << true;
        // Every read of it fails with an I/O error.
        QTest::newRow("could not be read") << QByteArray() << QStringLiteral("/proc/self/mem") << true << false;
    }
    void aChangeNotKeptIsToldOncePerFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, linkTo);
        QFETCH(bool, readable);
        QFETCH(bool, kept);
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        // Readable in all rows, so that the end of the test can show that trouble with one file
        // does not spread to another.
        writeFile(f.file("preferences.json"), R"({"cardType":"Cloze","grammarType":"choice",)"
                                              R"("aiGenerationEnabled":false,"strokeOrderEnabled":false,)"
                                              R"("imageOcclusionHideAll":false,"deckIdMigrationDone":true})");
        if (!content.isEmpty())
            writeFile(f.file("window_state.json"), content);
        if (!linkTo.isEmpty())
            QVERIFY(QFile::link(linkTo, f.file("window_state.json")));
        {
            // The read at start, with or without a free descriptor.
            std::optional<NoFreeDescriptors> none;
            // The shortage covers only the read in this block. The changes further down run with
            // descriptors free again.
            if (!readable)
                none.emplace();
            m.windowState();
        }
        const QString frames = m.windowStateFileURL();
        // The answer is known from the read alone, before the user has changed anything.
        QCOMPARE(m.keepsChanges(frames), kept);
        m.setMainWindowPosition(QPointF(1, 2));
        // The reason is unreadable and not unsaved: the trouble lies in the file's own content
        // being out of reach, and not in a failed write.
        QCOMPARE(m.firstChangeNotKept(frames), kept ? std::nullopt : std::optional(ChangeNotKept::unreadable));
        m.setMainWindowSize(QSizeF(400, 500));
        QVERIFY(!m.firstChangeNotKept(frames));
        // With an unreadable file the new position does not even last in memory, unlike after a
        // failed write, where the getters go on returning it.
        QCOMPARE(m.mainWindowPosition() == std::optional(QPointF(1, 2)), kept);
        // A write that replaced the file would have left a plain file where the link was.
        if (!linkTo.isEmpty())
            QCOMPARE(QFileInfo(f.file("window_state.json")).symLinkTarget(), linkTo);
        // Another file is its own: read, changed, kept.
        m.setCardType("Basic");
        QVERIFY(m.keepsChanges(m.preferencesFileURL()));
        QVERIFY(!m.firstChangeNotKept(m.preferencesFileURL()));
        QCOMPARE(m.cardType(), QStringLiteral("Basic"));
    }

    // A write that fails (a full disk) is told after the change once; the
    // next change while the fault lasts is not told again. The change stays
    // what the file reads as, so the first write that succeeds carries it
    // along with its own: the file holds both, and whoever showed a notice
    // learns it may go. A failure after that is told again.
    void aFailureIsToldOnceUntilTheFileIsWrittenAgain_data()
    {
        QTest::addColumn<int>("file");
        QTest::newRow("preferences") << int(SettingsFile::preferences);
        QTest::newRow("window frames") << int(SettingsFile::windowState);
        QTest::newRow("deck configurations") << int(SettingsFile::deckConfigurations);
    }
    void aFailureIsToldOnceUntilTheFileIsWrittenAgain()
    {
        QFETCH(int, file);
        const auto which = SettingsFile(file);
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        const QString path = pathOf(m, which);
        QObject listener;
        QStringList keptAgain;
        m.whenKeptAgain(&listener, [&keptAgain](const QString& written) { keptAgain << written; });
        {
            // With 0 the disk does not take a single byte, so both changes in this block fail to
            // reach the file.
            const FullDisk full(0);
            change(m, which, 0);
            QCOMPARE(m.firstChangeNotKept(path), std::optional(ChangeNotKept::unsaved));
            change(m, which, 1);
            QVERIFY(!m.firstChangeNotKept(path));
        }
        QVERIFY(!fileHolds(path, which, 0) && !fileHolds(path, which, 1));
        QVERIFY(keptAgain.isEmpty());

        // The first write after the fault. It carries the record held in memory, so changes 0, 1
        // and 2 arrive together, and the listener is called once and not three times.
        change(m, which, 2);
        QVERIFY(!m.firstChangeNotKept(path));
        for (int n : {0, 1, 2})
            QVERIFY2(fileHolds(path, which, n), qPrintable(QString::number(n)));
        QCOMPARE(keptAgain, QStringList{path});
        // Writes that end no failure call nothing.
        m.setSettingsWindowPosition(QPointF(1, 1));
        // Undoes change 0 of the preferences, just as the line before overwrites change 2 of the
        // window frames. The checks with fileHolds() therefore have to come first.
        m.setCardType("Basic");
        QCOMPARE(keptAgain, QStringList{path});

        {
            const FullDisk full(0);
            change(m, which, 3);
            QCOMPARE(m.firstChangeNotKept(path), std::optional(ChangeNotKept::unsaved));
        }
        QVERIFY(!fileHolds(path, which, 3));
        // A listener whose owner has gone is not called.
        {
            QObject gone;
            m.whenKeptAgain(&gone, [](const QString&) { QFAIL("called after its owner went"); });
        }
        // Sets the value that is already held in memory from the failed attempt. It must still be
        // written, so a setter may not skip a value just because it equals the current one.
        change(m, which, 3);
        QVERIFY(fileHolds(path, which, 3));
        // One entry for each of the two faults that ended.
        QCOMPARE(keptAgain, (QStringList{path, path}));
    }

    // A frame is two writes of one file, its place and then its size, each
    // asked about once both are done. A place whose write failed is carried
    // by the size's write that succeeds: the file holds it, nothing to
    // tell. A size whose write fails after the place was written is told.
    void aFrameWrittenInTwoPartsIsToldByWhatTheFileHolds_data()
    {
        QTest::addColumn<bool>("placeFails");
        QTest::addColumn<bool>("told");
        QTest::newRow("place fails, size written") << true << false;
        QTest::newRow("place written, size fails") << false << true;
    }
    void aFrameWrittenInTwoPartsIsToldByWhatTheFileHolds()
    {
        QFETCH(bool, placeFails);
        QFETCH(bool, told);
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        const QString frames = m.windowStateFileURL();
        {
            // The optional lets the fault exist in one of the two blocks only, so each row has
            // exactly one write that fails.
            std::optional<FullDisk> full;
            if (placeFails)
                full.emplace(0);
            m.setMainWindowPosition(QPointF(11, 12));
        }
        {
            std::optional<FullDisk> full;
            if (!placeFails)
                full.emplace(0);
            m.setMainWindowSize(QSizeF(400, 500));
        }
        // Asked once, after both writes. When the place failed, the size's write has since
        // succeeded and ended that failure, so there is nothing left to tell.
        QCOMPARE(m.firstChangeNotKept(frames), told ? std::optional(ChangeNotKept::unsaved) : std::nullopt);
        // True in both rows: the place was either written at once or carried along by the size.
        QVERIFY(fileHolds(frames, SettingsFile::windowState, 0));
        QCOMPARE(fileHolds(frames, SettingsFile::windowState, 1), !told);
        // What the user did stays this run, written or not.
        QCOMPARE(m.mainWindowPosition(), std::optional(QPointF(11, 12)));
        QCOMPARE(m.mainWindowSize(), std::optional(QSizeF(400, 500)));
    }

    void saveReportsFailure()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        // A write that must succeed comes first, so that the false below is due to the disk and
        // not to save() in general.
        QVERIFY(m.save(PreferencesManager::AppPreferences(), m.preferencesFileURL()));

        LogCapture log;
        {
            // The disk takes no more than a byte.
            const FullDisk full(1);
            // Calls save() directly, because the setters do not hand on its result.
            QVERIFY(!m.save(PreferencesManager::WindowState(), m.windowStateFileURL()));
        }
        QCOMPARE(log.lines().size(), 1);
        QVERIFY(log.lines().first().startsWith("⚠️ Error writing window_state.json: "));
        // A write that breaks off partway must not leave a piece of a file behind, which the next
        // read would take for damage.
        QVERIFY(!QFile::exists(f.file("window_state.json")));
    }

    // A line that says a change was saved comes once it was, word for word,
    // and never for a write that was refused, whatever refused it.
    void aSaveIsLoggedOnlyOnceItHappened_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("lines"); // after the file's own line, when written
        QTest::addColumn<QString>("refusal");
        // An empty list means that only the file's own line is logged, as for the card type.
        const QList<std::tuple<const char*, const char*, QStringList>> changes{
            {"card type", "preferences.json", {}},
            {"grammar type", "preferences.json", {"💾 Saved grammar type: order"}},
            {"stroke order", "preferences.json", {"💾 Saved stroke order enabled: true"}},
            {"hide all labels", "preferences.json", {"💾 Saved image occlusion hide all mode: true"}},
            {"browser position", "window_state.json", {"💾 Saved browser window position: (1.0, 2.5)"}},
            {"browser size", "window_state.json", {"💾 Saved browser window size: (300.0, 200.0)"}},
            {"settings position", "window_state.json", {"💾 Saved settings window position: (-3.0, 4.0)"}},
            {"deck configurations", "deck_configurations.json", {"💾 Saved deck configurations: byId=0, legacy=1"}},
            {"deck configuration",
             "deck_configurations.json",
             {"💾 Saved deck configurations: byId=0, legacy=1", "💾 Saved configuration for deck: New (id=nil)"}},
            {"deck ids", "cache.json", {}},
        };
        // Ten changes with three refusals each make 30 rows, among them one in which nothing is
        // refused.
        for (const auto& [change, file, lines] : changes) {
            for (const char* refusal : {"none", "folder is a file", "at the limit of open files"}) {
                QTest::addRow("%s, %s", change, refusal) << QString::fromLatin1(change) << QString::fromLatin1(file)
                                                         << lines << QString::fromLatin1(refusal);
            }
        }
    }
    void aSaveIsLoggedOnlyOnceItHappened()
    {
        // This local hides the helper function change() from above.
        QFETCH(QString, change);
        QFETCH(QString, file);
        QFETCH(QStringList, lines);
        QFETCH(QString, refusal);
        ModelFixture f;
        // The manager lives either here or in the fixture, depending on the row; m points to the
        // one in use.
        std::optional<PreferencesManager> inFile;
        PreferencesManager* m = nullptr;
        if (refusal == "folder is a file") {
            // Every write fails: its folder cannot be made, root or not.
            writeFile(f.env.root() + "/data-file", "a file");
            m = &inFile.emplace(f.env.root() + "/data-file", *f.defaults);
        } else {
            m = &f.startEmpty();
        }
        // Used for whichever file the row names. It need not be readable, only unchanged at the
        // end.
        const QByteArray before = R"({"cardType":"Cloze"})";
        std::optional<NoFreeDescriptors> none;
        if (refusal == "at the limit of open files") {
            writeFile(f.file(file), before);
            none.emplace();
            // Makes the failed read happen before the change. The record type is the same for all
            // files, since opening fails before the content matters.
            m->load<PreferencesManager::AppPreferences>(m->dataDirectory() + "/" + file);
        }
        DeckConfigurationStore store;
        // The map by name has to be present before the insertion. The deck has no id and so goes
        // there, which gives the byId=0, legacy=1 of the expected line.
        store.legacyByName.emplace();
        store.upsertConfiguration(DeckConfiguration("New"));

        LogCapture log;
        if (change == "card type")
            m->setCardType("Cloze");
        else if (change == "grammar type")
            m->setGrammarType("order");
        else if (change == "stroke order")
            m->setStrokeOrderEnabled(true);
        else if (change == "hide all labels")
            m->setImageOcclusionHideAll(true);
        else if (change == "browser position")
            m->setBrowserWindowPosition(QPointF(1, 2.5));
        else if (change == "browser size")
            m->setBrowserWindowSize(QSizeF(300, 200));
        else if (change == "settings position")
            m->setSettingsWindowPosition(QPointF(-3, 4));
        else if (change == "deck configurations")
            m->setDeckConfigurations(store);
        else if (change == "deck configuration")
            m->saveDeckConfiguration(DeckConfiguration("New"));
        else
            m->updateDeckNameToIdCache({{"New", 8}});
        // Ended before the checks, because readFile() needs a descriptor itself and would
        // otherwise return empty bytes.
        none.reset();

        if (refusal == "none") {
            // The whole log in order: the file's line, then the lines of the change, and nothing
            // else.
            QCOMPARE(log.lines(), QStringList{"💾 Saved " + file} + lines);
            return;
        }
        QVERIFY2(log.lines().filter("💾").isEmpty(), qPrintable(log.lines().join(u'\n')));
        // A refused write must not pass in silence: at least one warning is required.
        QVERIFY(!log.lines().filter("⚠️").isEmpty());
        if (refusal == "at the limit of open files")
            QCOMPARE(readFile(f.file(file)), before);
    }

    void windowFrames()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        LogCapture log;
        // An x of 0 beside a y of 300 is a real position; only two zeros together read as none.
        m.setMainWindowPosition(QPointF(0, 300));
        m.setMainWindowSize(QSizeF(420.5, 600));
        m.setBrowserWindowPosition(QPointF(120, 80));
        m.setBrowserWindowSize(QSizeF(800, 600.25));
        // Negative coordinates are kept, as a second screen may lie to the left of the main one.
        m.setSettingsWindowPosition(QPointF(-50, 10));
        QCOMPARE(readJsonObject(f.file("window_state.json")),
                 parseJson(R"({"mainWindowX":0,"mainWindowY":300,"mainWindowWidth":420.5,"mainWindowHeight":600,
                    "browserWindowX":120,"browserWindowY":80,"browserWindowWidth":800,"browserWindowHeight":600.25,
                    "settingsWindowX":-50,"settingsWindowY":10})"));
        QCOMPARE(m.mainWindowPosition(), std::optional(QPointF(0, 300)));
        QCOMPARE(m.mainWindowSize(), std::optional(QSizeF(420.5, 600)));
        QCOMPARE(m.settingsWindowPosition(), std::optional(QPointF(-50, 10)));
        QCOMPARE(log.lines().filter("💾 Saved window_state.json").size(), 5);
        QVERIFY(log.contains("💾 Saved browser window position: (120.0, 80.0)"));
        QVERIFY(log.contains("💾 Saved browser window size: (800.0, 600.25)"));
        QVERIFY(log.contains("💾 Saved settings window position: (-50.0, 10.0)"));
        // Five lines for the five writes and three for the values: browser position, browser size
        // and settings position. The setters of the main window log only the file's line.
        QCOMPARE(log.lines().size(), 8);

        log.clear();
        // Clearing takes both coordinates out of the file, leaves the size alone, and logs only
        // the file's line.
        m.setBrowserWindowPosition(std::nullopt);
        QCOMPARE(log.lines(), QStringList{"💾 Saved window_state.json"});
        const QJsonObject json = readJsonObject(f.file("window_state.json"));
        QVERIFY(!json.contains("browserWindowX") && !json.contains("browserWindowY"));
        QVERIFY(json.contains("browserWindowWidth"));
    }

    void framePairsNeedBothFieldsNotBothZero_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("hasValue");
        // Two zeros count as not set, so a window stored at exactly (0, 0) has no position when
        // read back. A single zero is a normal value, as the last row shows with (0, 5).
        QTest::newRow("both zero") << QByteArray(R"({"browserWindowX":0,"browserWindowY":0})") << false;
        QTest::newRow("only x") << QByteArray(R"({"browserWindowX":10})") << false;
        QTest::newRow("y null") << QByteArray(R"({"browserWindowX":10,"browserWindowY":null})") << false;
        QTest::newRow("zero beside a value") << QByteArray(R"({"browserWindowX":0,"browserWindowY":5})") << true;
    }

    void framePairsNeedBothFieldsNotBothZero()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, hasValue);
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        writeFile(f.file("window_state.json"), content);
        QCOMPARE(bool(m.browserWindowPosition()), hasValue);
    }

    void deckConfigurationsSetterLogsCounts()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        DeckConfigurationStore store;
        DeckConfiguration withId("A");
        // The id decides where the configuration goes: with one it lands in configurationsById,
        // without one under its name.
        withId.deckId = 1;
        store.upsertConfiguration(withId);
        LogCapture log;
        m.setDeckConfigurations(store);
        QCOMPARE(log.lines(), (QStringList{"💾 Saved deck_configurations.json", "💾 Saved deck configurations: byId=1, legacy=0"}));
        QCOMPARE(m.deckConfigurations(), store);
        const QJsonObject json = readJsonObject(f.file("deck_configurations.json"));
        // The map by name was never made present in this store, so its key is left out, while the
        // log counts it as 0.
        QCOMPARE(json.keys(), QStringList{"configurationsById"});
        // One configuration takes two elements, because the id and the configuration stand one
        // after the other in a flat array.
        QCOMPARE(json.value("configurationsById").toArray().size(), 2);
    }
};

CARDORA_TEST(PreferencesManagerTest)
#include "PreferencesManagerTest.moc"
