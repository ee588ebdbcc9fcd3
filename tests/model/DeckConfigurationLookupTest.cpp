/*
 * Runs PreferencesManager against the files of a fixture to check how it finds a deck's
 * configuration, hands the target language down the "::" hierarchy and moves by-name entries to
 * ids. Two files work together: cache.json maps deck names to ids, and deck_configurations.json
 * holds the configurations. Tests mostly fill these with updateDeckNameToIdCache() and
 * storeWith(), call one method, then check its result, the files and the captured log. Log
 * messages are compared literally, so rewording one in the manager breaks tests here. Each test
 * that needs a manager makes its own fixture, so nothing carries over between tests.
 */
#include "LogCapture.h"
#include "ModelFixture.h"
#include "TestRegistry.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// Leaves all but the id and language at the constructor's defaults. Passing "" as language is not
// the same as passing nothing: an empty language counts as set. Each call also draws a new
// configuration id.
DeckConfiguration config(const QString& name, std::optional<qint64> id = std::nullopt,
                         std::optional<QString> language = std::nullopt)
{
    DeckConfiguration c(name);
    c.deckId = id;
    c.targetLanguage = language;
    return c;
}

// Configurations with a deckId go into the id map and the others into the name table, as
// upsertConfiguration decides. With withByName false the name table starts out missing, yet a
// configuration without an id still brings it into being.
void storeWith(PreferencesManager& m, const QList<DeckConfiguration>& configurations, bool withByName = true)
{
    DeckConfigurationStore store;
    // Gives a store whose configurations all have ids an empty name table instead of none, a state
    // that the migration tests need.
    if (withByName)
        store.legacyByName.emplace();
    for (const DeckConfiguration& c : configurations)
        store.upsertConfiguration(c);
    m.setDeckConfigurations(store);
}
} // namespace

class DeckConfigurationLookupTest : public QObject {
    Q_OBJECT
private slots:
    // Empty pieces around separators count as no level. "A::::B" has the levels A and B and so the
    // parent "A", while "Lang::" has just one level and therefore no parent.
    void parentDeckName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");   // "-" for none
        QTest::newRow("three levels") << "Lang::French::Verbs" << "Lang::French";
        QTest::newRow("leading separator") << "::A::B" << "A";
        QTest::newRow("doubled separator") << "A::::B" << "A";
        QTest::newRow("top level") << "A" << "-";
        QTest::newRow("trailing separator") << "Lang::" << "-";
        QTest::newRow("empty") << "" << "-";
        QTest::newRow("single colons are not levels") << "A:B" << "-";
    }

    void parentDeckName()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        const auto result = PreferencesManager::parentDeckName(name);
        // Shows a missing parent as "-". An empty string returned by mistake would then differ
        // from "-" and fail, instead of passing for no parent.
        QCOMPARE(result.value_or("-"), parent);
    }

    // Children come from the cached names, at any depth below the deck. Of the six names, "AB::C"
    // fails for lack of the separator after "A", "a::b" because case matters, and "B::A::x"
    // because the match must start at the front.
    void childDeckNames()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        QVERIFY(m.childDeckNames("A").isEmpty());
        m.updateDeckNameToIdCache({{"A", 1}, {"A::B", 2}, {"A::B::C", 3}, {"AB::C", 4}, {"a::b", 5}, {"B::A::x", 6}});
        QStringList children = m.childDeckNames("A");
        // The order of the result is not part of the check, so it is sorted before the comparison.
        children.sort();
        QCOMPARE(children, (QStringList{"A::B", "A::B::C"}));
        QVERIFY(m.childDeckNames("A::B::C").isEmpty());
    }

    // An update does not merge: "Old" is gone after the second call because the new map lacks it.
    void cacheIsReplacedAsAWhole()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        m.updateDeckNameToIdCache({{"Old", 1}, {"Kept", 2}});
        m.updateDeckNameToIdCache({{"Kept", 2}, {"Big", std::numeric_limits<qint64>::max()}});
        QCOMPARE(readJsonObject(f.file("cache.json")),
                 parseJson(R"({"deckNameToIdCache":{"Kept":2,"Big":9223372036854775807}})"));
        // Reads the file once more through the manager's own loader, so the largest id is proven
        // to survive reading as well as writing.
        QCOMPARE(m.load<PreferencesManager::CacheData>(m.cacheFileURL())->deckNameToIdCache->value("Big"),
                 std::numeric_limits<qint64>::max());
    }

    void lookUpByIdThenByName()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        // Stored under a different name, so a lookup of "Physics" can reach this entry only
        // through the cached id. The prompts then tell which of the two entries came back.
        DeckConfiguration byId = config("Renamed in store", 7);
        byId.prompt = "by id";
        DeckConfiguration byName = config("Physics");
        byName.prompt = "by name";
        storeWith(m, {byId, byName});

        // Without a cache only the name table is used.
        QCOMPARE(m.getDeckConfiguration("Physics")->prompt, QStringLiteral("by name"));
        QVERIFY(!m.getDeckConfiguration("Chemistry"));

        // The cache's id wins, whatever name the entry carries.
        m.updateDeckNameToIdCache({{"Physics", 7}});
        LogCapture log;
        QCOMPARE(*m.getDeckConfiguration("Physics"), byId);
        QVERIFY(log.contains("🔍 [getDeckConfiguration] Found in name->ID cache, ID: 7"));
        QVERIFY(log.contains("🔍 [getDeckConfiguration] Found config by ID"));
        QVERIFY(log.contains("  - configurationsById: 7"));
        QVERIFY(log.contains("  - legacyByName keys: Physics"));

        // A cached id with no entry falls back to the name table, with a warning.
        m.updateDeckNameToIdCache({{"Physics", 8}});
        // Drops the lines of the previous successful lookup, so the messages checked next must
        // come from the fallback.
        log.clear();
        QCOMPARE(m.getDeckConfiguration("Physics")->prompt, QStringLiteral("by name"));
        QVERIFY(log.contains("⚠️ [getDeckConfiguration] Cached ID not found in store, falling back to legacy"));
        QVERIFY(log.contains("🔍 [getDeckConfiguration] Result: FOUND"));
    }

    // Looking up must not write. Some results here differ from what is stored, being made up or
    // completed with a parent's language, yet both files must stay byte for byte the same.
    void languageIsInheritedFromAncestors()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        DeckConfiguration german = config("Lang::German", 12);
        german.prompt = "keep me";
        storeWith(m, {config("Lang", 10, "fr"), german, config("Lang::Empty", std::nullopt, ""),
                      config("Other", std::nullopt, "de")});
        m.updateDeckNameToIdCache({{"Lang", 10}, {"Lang::German", 12}});
        // Taken after the setup, which itself writes both files.
        const QByteArray fileBefore = readFile(f.file("deck_configurations.json"));
        const QByteArray cacheBefore = readFile(f.file("cache.json"));

        LogCapture log;
        // Two levels without any configuration: a configuration is made up.
        const auto verbs = m.getDeckConfiguration("Lang::French::Verbs");
        QVERIFY(verbs);
        QCOMPARE(verbs->deckName, QStringLiteral("Lang::French::Verbs"));
        QCOMPARE(verbs->targetLanguage, std::optional<QString>("fr"));
        // Without a deckId, this made-up configuration would go to the name table if a caller
        // saved it as it is.
        QVERIFY(!verbs->deckId);
        QCOMPARE(verbs->preferredGender, std::optional<QString>("m"));
        QVERIFY(verbs->useRecentCards && verbs->prompt.isEmpty() && verbs->sampleCards.isEmpty());
        // The message names the direct parent, although that deck has no configuration either and
        // "fr" is stored one level higher, at "Lang".
        QVERIFY(log.contains("🌐 [getDeckConfiguration] Creating new config with inherited targetLanguage 'fr' from parent 'Lang::French'"));

        // A stored configuration without language gets the parent's; the file keeps none.
        const auto gotGerman = m.getDeckConfiguration("Lang::German");
        QCOMPARE(gotGerman->targetLanguage, std::optional<QString>("fr"));
        QCOMPARE(gotGerman->prompt, QStringLiteral("keep me"));
        QVERIFY(log.contains("🌐 [getDeckConfiguration] Inheriting targetLanguage 'fr' from parent 'Lang'"));

        // An empty language is a language: kept, and passed on.
        QCOMPARE(m.getDeckConfiguration("Lang::Empty")->targetLanguage, std::optional<QString>(""));
        QCOMPARE(m.getDeckConfiguration("Lang::Empty::Sub")->targetLanguage, std::optional<QString>(""));

        // No configured ancestor: nothing.
        QVERIFY(!m.getDeckConfiguration("Math::Algebra"));
        const auto top = m.getDeckConfiguration("Lang");
        QCOMPARE(top->targetLanguage, std::optional<QString>("fr"));

        QCOMPARE(readFile(f.file("deck_configurations.json")), fileBefore);
        QCOMPARE(readFile(f.file("cache.json")), cacheBefore);
    }

    void languageIsInheritedThroughThousandsOfLevels()
    {
        // Each level used to be a recursive call that read both files again:
        // a name this deep overflowed the stack.
        ModelFixture f;
        // The deck chain is 2000 levels deep and has "fr" at its first level only. A lookup from
        // the bottom must pass the entries at depths 1500 and 3, which have no language, and must
        // not pick up "de" from the deck that branches off at depth 1800.
        PreferencesManager& m = f.startEmpty();
        QStringList levels;
        for (int i = 0; i < 2000; ++i)
            levels.append(QString::number(i));
        // Joins the first depth levels: nameOf(1) is "0" and nameOf(3) is "0::1::2".
        const auto nameOf = [&](int depth) { return levels.mid(0, depth).join("::"); };
        DeckConfiguration middle = config(nameOf(3));
        middle.prompt = "middle";
        DeckConfiguration deep = config(nameOf(1500), 1500);
        deep.prompt = "deep";
        storeWith(m, {config(nameOf(1), 1, "fr"), middle, deep, config(nameOf(1799) + "::other", std::nullopt, "de")});
        // Only depths 1 and 1500 are in the cache, so the way up has to find some entries by id
        // and others, such as the one at depth 3, by name.
        m.updateDeckNameToIdCache({{nameOf(1), 1}, {nameOf(1500), 1500}});

        LogCapture log;
        const auto deepest = m.getDeckConfiguration(nameOf(2000));
        QVERIFY(deepest);
        QCOMPARE(deepest->deckName, nameOf(2000));
        QCOMPARE(deepest->targetLanguage, std::optional<QString>("fr"));
        QVERIFY(!deepest->deckId);
        // One line in all, although the deck has 1999 ancestors to search: only the deck asked for
        // is announced.
        QCOMPARE(log.count("🔍 [getDeckConfiguration] Looking for deck: "), 1);

        const auto atDeep = m.getDeckConfiguration(nameOf(1500));
        QCOMPARE(atDeep->prompt, QStringLiteral("deep"));
        QCOMPARE(atDeep->targetLanguage, std::optional<QString>("fr"));
        QCOMPARE(m.getDeckConfiguration(nameOf(3))->prompt, QStringLiteral("middle"));
        // A nearer language wins; this one is found by name.
        QCOMPARE(m.getDeckConfiguration(nameOf(1799) + "::other::x")->targetLanguage, std::optional<QString>("de"));
        // Separators that add no level are not levels on the way up either.
        const auto odd = m.getDeckConfiguration("::" + nameOf(1799) + "::::x");
        // The parent of this name is taken without the leading separator, so the way up still ends
        // at "0", where "fr" is stored.
        QCOMPARE(odd->targetLanguage, std::optional<QString>("fr"));
        // With "x" in front, the ancestors are "x", "x::0" and so on. None of them is stored, so
        // the search runs out and returns nothing.
        QVERIFY(!m.getDeckConfiguration("x::" + nameOf(2000)));
    }

    // The search goes through "A::B::C", which has no language, and "A::B", which has no entry,
    // before it reaches "A"; none of these steps may show up in the log.
    void onlyTheDecksOwnStepsAreLogged()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        storeWith(m, {config("A", std::nullopt, "fr"), config("A::B::C")});
        LogCapture log;
        QCOMPARE(m.getDeckConfiguration("A::B::C::D")->targetLanguage, std::optional<QString>("fr"));
        // Comparing the full list makes an added, missing or reordered line fail. "NOT FOUND"
        // refers only to a stored entry for this deck; a configuration with the inherited language
        // is still returned.
        QCOMPARE(log.lines(), (QStringList{
            "🔍 [getDeckConfiguration] Looking for deck: 'A::B::C::D'",
            "🔍 [getDeckConfiguration] Store contents:",
            "  - configurationsById: ",
            "  - legacyByName keys: A, A::B::C",
            "🔍 [getDeckConfiguration] Checking legacyByName for 'A::B::C::D'",
            "🔍 [getDeckConfiguration] Result: NOT FOUND",
            "🌐 [getDeckConfiguration] Creating new config with inherited targetLanguage 'fr' from parent 'A::B::C'"}));
        log.clear();
        QCOMPARE(m.getDeckConfiguration("A::B::C")->targetLanguage, std::optional<QString>("fr"));
        QCOMPARE(log.lines().last(), QStringLiteral("🌐 [getDeckConfiguration] Inheriting targetLanguage 'fr' from parent 'A::B'"));
    }

    // Saving "Lang" with "fr" reaches the five cached names that begin with "Lang::". French and
    // Verbs have no entry and get new ones under their cached ids 2 and 3, Spanish and Plain keep
    // their own language, and Named has its missing one filled in.
    void savingPassesLanguageToCachedSubDecks()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        // Kept in a variable because its id is drawn at random and is needed later to prove that
        // the entry was changed, not replaced.
        DeckConfiguration named = config("Lang::Named");
        named.prompt = "mine";
        storeWith(m, {config("Lang::Spanish", 4, "es"), config("Lang::Plain", std::nullopt, ""), named}, false);
        m.updateDeckNameToIdCache({{"Lang", 1}, {"Lang::French", 2}, {"Lang::French::Verbs", 3}, {"Lang::Spanish", 4},
                                   {"Lang::Plain", 5}, {"Language", 6}, {"Lang::Named", 7}});

        LogCapture log;
        m.saveDeckConfiguration(config("Lang", 1, "fr"));

        const DeckConfigurationStore store = m.deckConfigurations();
        // Ids 5 and 7 are cached for Plain and Named but missing here: a cached id does not move
        // an entry out of the name table. Id 6 is "Language", which is no child of "Lang".
        QCOMPARE(store.configurationsById.keys(), (QList<qint64>{1, 2, 3, 4}));
        for (qint64 id : {2, 3}) {
            const DeckConfiguration child = store.configurationsById.value(id);
            QCOMPARE(child.targetLanguage, std::optional<QString>("fr"));
            QCOMPARE(child.deckId, std::optional<qint64>(id));
            QCOMPARE(child.preferredGender, std::optional<QString>("m"));
        }
        QCOMPARE(store.configurationsById.value(2).deckName, QStringLiteral("Lang::French"));
        QCOMPARE(store.configurationsById.value(4).targetLanguage, std::optional<QString>("es"));
        // Found in the name table; an empty language counts as one.
        QCOMPARE(store.legacyByName->value("Lang::Plain").targetLanguage, std::optional<QString>(""));
        QVERIFY(!store.configurationsById.contains(6));
        // A by-name child without a language gets it in place: same entry, still by name.
        const DeckConfiguration namedAfter = store.legacyByName->value("Lang::Named");
        QCOMPARE(namedAfter.targetLanguage, std::optional<QString>("fr"));
        QCOMPARE(namedAfter.id, named.id);
        QCOMPARE(namedAfter.prompt, QStringLiteral("mine"));
        QVERIFY(!store.configurationsById.contains(7));

        // The parent and its children go out in one write of the file, not one per deck.
        QCOMPARE(log.count("💾 Saved deck_configurations.json"), 1);
        // The count is of all cached children, including the two that are then skipped.
        QVERIFY(log.contains("🌐 [saveDeckConfiguration] Propagating targetLanguage 'fr' to 5 child deck(s)"));
        QVERIFY(log.contains("🌐 [saveDeckConfiguration] Child 'Lang::Spanish' already has targetLanguage 'es', skipping"));
        QVERIFY(log.contains("🌐 [saveDeckConfiguration] Setting targetLanguage 'fr' on child 'Lang::French::Verbs'"));
        QCOMPARE(log.lines().last(), QStringLiteral("💾 Saved configuration for deck: Lang (id=1)"));

        // A child's language is not taken back when the parent's changes.
        m.saveDeckConfiguration(config("Lang", 1, "de"));
        // Deck 2 received "fr" from the first save, and from then on that counts as its own
        // language, so saving the parent with "de" skips it.
        QCOMPARE(m.deckConfigurations().configurationsById.value(2).targetLanguage, std::optional<QString>("fr"));
    }

    // An empty language is treated in two ways: a lookup hands it down to sub-decks, but saving a
    // deck with it creates no entries for them.
    void savingWithoutLanguageTouchesNoOtherDeck_data()
    {
        QTest::addColumn<bool>("hasLanguage");
        QTest::newRow("no language") << false;
        QTest::newRow("empty language") << true;
    }

    void savingWithoutLanguageTouchesNoOtherDeck()
    {
        QFETCH(bool, hasLanguage);
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        m.updateDeckNameToIdCache({{"Lang", 1}, {"Lang::French", 2}});
        // Builds either an optional holding "" or an empty optional; the two must lead to the same
        // store.
        m.saveDeckConfiguration(config("Lang", 1, hasLanguage ? std::optional<QString>("") : std::nullopt));
        const DeckConfigurationStore store = m.deckConfigurations();
        QCOMPARE(store.configurationsById.keys(), QList<qint64>{1});
        // The test set up no store beforehand, so this also requires that a first save by id
        // leaves an empty name table, not a missing one.
        QVERIFY(store.legacyByName->isEmpty());
    }

    // The cache knows id 9 for "Physics", but saving does not consult it: the deckId of the
    // configuration passed in decides, and it is unset.
    void savingWithoutIdGoesByNameAndDropsRecentCards()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        m.updateDeckNameToIdCache({{"Physics", 9}});
        DeckConfiguration physics = config("Physics");
        SampleCard recent;
        recent.question = "recent";
        physics.cachedRecentCards = {recent};
        LogCapture log;
        m.saveDeckConfiguration(physics);
        QVERIFY(log.contains("💾 Saved configuration for deck: Physics (id=nil)"));

        const DeckConfigurationStore store = m.deckConfigurations();
        QVERIFY(store.configurationsById.isEmpty());
        QCOMPARE(store.legacyByName->keys(), QStringList{"Physics"});
        // The cached id 9 has no entry in the store, so this lookup succeeds by falling back to
        // the name table.
        const auto back = m.getDeckConfiguration("Physics");
        QVERIFY(back);
        QVERIFY(back->cachedRecentCards.isEmpty());
        physics.cachedRecentCards.clear();
        QCOMPARE(*back, physics);
    }

    // Each name takes a different path: "A" is in the map and moves to id 5, "B" is not and stays
    // by name, and "C" has no configuration, so it only enters the cache.
    void migrationMovesKnownNamesToIds()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        DeckConfiguration a = config("A");
        a.prompt = "A's";
        // "Stale" already occupies id 5. The migrated "A" replaces it, which the prompt check
        // below confirms.
        storeWith(m, {a, config("B"), config("Stale", 5)});

        LogCapture log;
        m.migrateDeckConfigurationsToIds({{"A", 5}, {"C", 6}});
        const DeckConfigurationStore store = m.deckConfigurations();
        QCOMPARE(store.configurationsById.keys(), QList<qint64>{5});
        QCOMPARE(store.configurationsById.value(5).prompt, QStringLiteral("A's"));
        // The entry's own deckId is filled in along with the key, so storing it again later goes
        // by id as well.
        QCOMPARE(store.configurationsById.value(5).deckId, std::optional<qint64>(5));
        QCOMPARE(store.legacyByName->keys(), QStringList{"B"});
        QVERIFY(log.contains("🔁 Migrating deck configurations to ID-keyed store..."));
        QVERIFY(log.contains("✅ Migration complete. Migrated=1, remaining legacy=1"));
        QVERIFY(m.preferences().deckIdMigrationDone);
        QCOMPARE(*m.load<PreferencesManager::CacheData>(m.cacheFileURL())->deckNameToIdCache,
                 (QMap<QString, qint64>{{"A", 5}, {"C", 6}}));

        // Once done, only the cache is refreshed.
        const QByteArray before = readFile(f.file("deck_configurations.json"));
        // "B" is still in the name table and would now have an id to move to. That the file stays
        // the same shows that the finished migration is what stops the work, not a lack of
        // entries.
        m.migrateDeckConfigurationsToIds({{"B", 7}});
        QCOMPARE(readFile(f.file("deck_configurations.json")), before);
        QCOMPARE(*m.load<PreferencesManager::CacheData>(m.cacheFileURL())->deckNameToIdCache,
                 (QMap<QString, qint64>{{"B", 7}}));
    }

    // Once the last name has moved, the table is removed instead of left empty, in the store as
    // read back and as a key in the file.
    void migrationOfEveryNameRemovesTheNameTable()
    {
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        storeWith(m, {config("A")});
        LogCapture log;
        m.migrateDeckConfigurationsToIds({{"A", 1}});
        QVERIFY(!m.deckConfigurations().legacyByName);
        QVERIFY(!readJsonObject(f.file("deck_configurations.json")).contains("legacyByName"));
        QVERIFY(log.contains("✅ Migration complete. Migrated=1, remaining legacy=0"));
    }

    // Covers a missing store file and a store whose only entry already has an id, which leaves its
    // name table empty.
    void migrationWithNothingToMove_data()
    {
        QTest::addColumn<bool>("withStore");
        QTest::newRow("no store file") << false;
        QTest::newRow("empty name table") << true;
    }

    void migrationWithNothingToMove()
    {
        QFETCH(bool, withStore);
        ModelFixture f;
        PreferencesManager& m = f.startEmpty();
        if (withStore)
            storeWith(m, {config("X", 3)});
        LogCapture log;
        m.migrateDeckConfigurationsToIds({});
        // A missing file must not be created just because the migration ran; one that was there
        // must remain.
        QCOMPARE(QFile::exists(f.file("deck_configurations.json")), withStore);
        QVERIFY(!log.contains("🔁"));
        // The migration is marked as done even though nothing moved, so a later call would only
        // refresh the cache.
        QVERIFY(m.preferences().deckIdMigrationDone);
        // Compared as an optional, so a cache file without the map would fail; the empty map must
        // really have been written.
        QCOMPARE(m.load<PreferencesManager::CacheData>(m.cacheFileURL())->deckNameToIdCache,
                 std::optional(QMap<QString, qint64>()));
    }
};

CARDORA_TEST(DeckConfigurationLookupTest)
#include "DeckConfigurationLookupTest.moc"
