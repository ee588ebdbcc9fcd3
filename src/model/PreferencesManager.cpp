/*
 * Keeps the application's settings in four JSON files, and normally answers a getter by reading
 * the file it needs again. Getters go through load; setters take a whole record, change it and
 * hand it to save, which checks what is on disk before it replaces the file. Maps keyed by path
 * remember records that failed to be written or have to wait, so later calls in the same run still
 * see those values. Construction creates the directory first, then imports older values from the
 * user defaults when preferences.json is absent.
 */
#include "model/PreferencesManager.h"

#include "model/JsonDecoder.h"
#include "base/AppPaths.h"
#include "base/AtomicFile.h"
#include "base/JsonChanges.h"
#include "base/Json.h"
#include "base/Log.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace cardora {

namespace {

// A file that could not be opened or read is not corrupt: it stays as it
// is and is not written this run; only one read whole that does not parse
// is set aside.
enum class ReadStatus { missing, read, corrupt, couldNotRead };

// What one attempt to read a record gave. record has a value exactly when status is read; object
// can be filled even when status is corrupt, since a text may parse as JSON and still lack a key
// the record needs.
template <typename Record>
struct ReadResult {
    ReadStatus status = ReadStatus::missing;
    std::optional<Record> record;
    QJsonObject object; // the record's, as read
    QString error;
    // Not read only for lack of descriptors: no fault of the file's.
    bool lackedDescriptors = false;
};

template <typename Record>
ReadResult<Record> readRecord(const QString& path)
{
    ReadResult<Record> result;
    const WholeFile whole = readWholeFile(path, &result.lackedDescriptors);
    // A missing file is no error: the result keeps its default status and an empty error text, and
    // load logs nothing for it.
    if (whole.status == WholeFile::Status::missing)
        return result;
    if (whole.status == WholeFile::Status::couldNotRead) {
        result.status = ReadStatus::couldNotRead;
        result.error = whole.error;
        return result;
    }
    // Set before the two checks that can fail, so text that is not a JSON object and an object the
    // record refuses both leave here as corrupt. Only a decoded record turns it into read.
    result.status = ReadStatus::corrupt;
    const auto object = json::parseObject(whole.bytes, &result.error);
    if (!object)
        return result;
    result.object = *object;
    result.record = Record::fromJson(*object, &result.error);
    if (result.record)
        result.status = ReadStatus::read;
    return result;
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

// An unset value gets no key at all, which optionalDouble reads back as unset.
void setOptional(QJsonObject& object, const QString& key, const std::optional<double>& value)
{
    if (value)
        object.insert(key, *value);
}

// Both fields, or neither; two zeros count as no frame.
template <typename Pair>
std::optional<Pair> pair(const std::optional<double>& a, const std::optional<double>& b)
{
    // Zero in one field alone is still a frame: (0, 25) is returned, (0, 0) is not. Hence a window
    // saved exactly at the origin reads back as having no position.
    if (!a || !b || (*a == 0 && *b == 0))
        return std::nullopt;
    return Pair(*a, *b);
}

QString framesLine(const QString& what, double a, double b)
{
    // All three texts go into one arg call, which fills the places in a single pass. Chained calls
    // would also replace a "%2" that happened to come in with the first text.
    return QStringLiteral("💾 Saved %1: (%2, %3)").arg(what, logNumber(a), logNumber(b));
}

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// MARK: records

QJsonObject PreferencesManager::AppPreferences::toJson() const
{
    // These six keys are written every time because fromJson demands them; one left out here would
    // make the file count as corrupt on the next read.
    QJsonObject object{
        {QStringLiteral("cardType"), cardType},
        {QStringLiteral("grammarType"), grammarType},
        {QStringLiteral("aiGenerationEnabled"), aiGenerationEnabled},
        {QStringLiteral("strokeOrderEnabled"), strokeOrderEnabled},
        {QStringLiteral("imageOcclusionHideAll"), imageOcclusionHideAll},
        {QStringLiteral("deckIdMigrationDone"), deckIdMigrationDone},
    };
    if (lastUsedDeck)
        object.insert(QStringLiteral("lastUsedDeck"), *lastUsedDeck);
    return object;
}

std::optional<PreferencesManager::AppPreferences> PreferencesManager::AppPreferences::fromJson(const QJsonObject& object,
                                                                                               QString* error)
{
    // One missing or mistyped required key throws out of the lambda and loses the whole record.
    // readRecord then reports the file as corrupt and the next save sets it aside. A new setting
    // read with requiredBool would therefore reject the files written before it existed; an
    // optional read would accept them.
    return JsonDecoder::decode<AppPreferences>(
        [&] {
            const JsonDecoder in(object);
            AppPreferences preferences;
            preferences.lastUsedDeck = in.optionalString(QStringLiteral("lastUsedDeck"));
            preferences.cardType = in.requiredString(QStringLiteral("cardType"));
            preferences.grammarType = in.requiredString(QStringLiteral("grammarType"));
            preferences.aiGenerationEnabled = in.requiredBool(QStringLiteral("aiGenerationEnabled"));
            preferences.strokeOrderEnabled = in.requiredBool(QStringLiteral("strokeOrderEnabled"));
            preferences.imageOcclusionHideAll = in.requiredBool(QStringLiteral("imageOcclusionHideAll"));
            preferences.deckIdMigrationDone = in.requiredBool(QStringLiteral("deckIdMigrationDone"));
            return preferences;
        },
        error);
}

QJsonObject PreferencesManager::WindowState::toJson() const
{
    QJsonObject object;
    setOptional(object, QStringLiteral("mainWindowX"), mainWindowX);
    setOptional(object, QStringLiteral("mainWindowY"), mainWindowY);
    setOptional(object, QStringLiteral("mainWindowWidth"), mainWindowWidth);
    setOptional(object, QStringLiteral("mainWindowHeight"), mainWindowHeight);
    setOptional(object, QStringLiteral("browserWindowX"), browserWindowX);
    setOptional(object, QStringLiteral("browserWindowY"), browserWindowY);
    setOptional(object, QStringLiteral("browserWindowWidth"), browserWindowWidth);
    setOptional(object, QStringLiteral("browserWindowHeight"), browserWindowHeight);
    setOptional(object, QStringLiteral("settingsWindowX"), settingsWindowX);
    setOptional(object, QStringLiteral("settingsWindowY"), settingsWindowY);
    setOptional(object, QStringLiteral("settingsWindowWidth"), settingsWindowWidth);
    setOptional(object, QStringLiteral("settingsWindowHeight"), settingsWindowHeight);
    return object;
}

std::optional<PreferencesManager::WindowState> PreferencesManager::WindowState::fromJson(const QJsonObject& object,
                                                                                         QString* error)
{
    // The keys are all optional, so {} decodes to a state without frames, and a file written
    // before a field was added is still accepted. A value of the wrong type rejects the whole
    // record all the same.
    return JsonDecoder::decode<WindowState>(
        [&] {
            const JsonDecoder in(object);
            WindowState state;
            state.mainWindowX = in.optionalDouble(QStringLiteral("mainWindowX"));
            state.mainWindowY = in.optionalDouble(QStringLiteral("mainWindowY"));
            state.mainWindowWidth = in.optionalDouble(QStringLiteral("mainWindowWidth"));
            state.mainWindowHeight = in.optionalDouble(QStringLiteral("mainWindowHeight"));
            state.browserWindowX = in.optionalDouble(QStringLiteral("browserWindowX"));
            state.browserWindowY = in.optionalDouble(QStringLiteral("browserWindowY"));
            state.browserWindowWidth = in.optionalDouble(QStringLiteral("browserWindowWidth"));
            state.browserWindowHeight = in.optionalDouble(QStringLiteral("browserWindowHeight"));
            state.settingsWindowX = in.optionalDouble(QStringLiteral("settingsWindowX"));
            state.settingsWindowY = in.optionalDouble(QStringLiteral("settingsWindowY"));
            state.settingsWindowWidth = in.optionalDouble(QStringLiteral("settingsWindowWidth"));
            state.settingsWindowHeight = in.optionalDouble(QStringLiteral("settingsWindowHeight"));
            return state;
        },
        error);
}

QJsonObject PreferencesManager::CacheData::toJson() const
{
    QJsonObject object;
    // An unset cache and an empty one differ on disk: the first gives {}, the second a
    // deckNameToIdCache key holding an empty object. fromJson keeps the two apart in the same way.
    if (deckNameToIdCache) {
        QJsonObject names;
        for (auto it = deckNameToIdCache->begin(); it != deckNameToIdCache->end(); ++it)
            names.insert(it.key(), QJsonValue(it.value()));
        object.insert(QStringLiteral("deckNameToIdCache"), names);
    }
    return object;
}

std::optional<PreferencesManager::CacheData> PreferencesManager::CacheData::fromJson(const QJsonObject& object,
                                                                                     QString* error)
{
    return JsonDecoder::decode<CacheData>(
        [&] {
            const JsonDecoder in(object);
            CacheData cache;
            if (const auto names = in.optionalObject(QStringLiteral("deckNameToIdCache"))) {
                QMap<QString, qint64> ids;
                // An Error thrown for one id ends the whole decode, so the cache is taken complete
                // or not at all. The deck name goes into the message to show which entry was
                // refused.
                for (auto it = names->begin(); it != names->end(); ++it)
                    ids.insert(it.key(), JsonDecoder::int64(it.value(), QStringLiteral("id of \"%1\"").arg(it.key())));
                cache.deckNameToIdCache = ids;
            }
            return cache;
        },
        error);
}

// MARK: files

namespace {
// Not owned: the first manager constructed puts itself here and its destructor takes it out.
// Managers made while it is set leave it alone.
PreferencesManager* sharedPreferences = nullptr;
} // namespace

PreferencesManager& PreferencesManager::shared()
{
    // A manager must exist before the first call and outlive the last use of the reference. The
    // assert checks this only in builds that keep Q_ASSERT active.
    Q_ASSERT(sharedPreferences);
    return *sharedPreferences;
}

PreferencesManager::~PreferencesManager()
{
    // A manager that did not become the shared one must not clear the pointer to the one that did.
    if (sharedPreferences == this)
        sharedPreferences = nullptr;
}

PreferencesManager::PreferencesManager(const QString& dataDirectory, UserDefaults& defaults)
    : m_dataDirectory(dataDirectory), m_defaults(defaults)
{
    if (!sharedPreferences)
        sharedPreferences = this;
    // A failure shows up later as "Error writing" lines.
    QDir().mkpath(m_dataDirectory);
    // Runs after mkpath because the import saves files into that directory, and within the
    // constructor so that the first getter already finds the imported values.
    migrateFromUserDefaults();
}

// These four return plain file paths, in spite of their names. The same strings are the keys of
// m_pending, m_unwritten, m_lastRead and m_couldNotRead, so a path spelled in another way would
// miss the state kept for its file.
QString PreferencesManager::deckConfigurationsFileURL() const
{
    return m_dataDirectory + QStringLiteral("/deck_configurations.json");
}
QString PreferencesManager::preferencesFileURL() const { return m_dataDirectory + QStringLiteral("/preferences.json"); }
QString PreferencesManager::windowStateFileURL() const { return m_dataDirectory + QStringLiteral("/window_state.json"); }
QString PreferencesManager::cacheFileURL() const { return m_dataDirectory + QStringLiteral("/cache.json"); }

// Gives the record for path, or nothing when the file yields none and no earlier state can stand
// in. Although const, it changes the remembered state and can write: with a change pending and the
// file readable again, it merges and saves, which may run the listeners too. So even a plain
// getter can end in a write.
template <typename Record>
std::optional<Record> PreferencesManager::load(const QString& path) const
{
    // A record whose write failed is returned from memory without a look at the file, so the value
    // just set is still seen. When setCardType fails to write and setGrammarType then succeeds,
    // the second started from the first one's record, and the file gets both values. A pending
    // change is different: the file has to be read before it can be merged.
    const auto pending = m_pending.constFind(path);
    if (pending == m_pending.cend())
        if (const auto unwritten = m_unwritten.constFind(path); unwritten != m_unwritten.cend())
            return Record::fromJson(*unwritten);
    ReadResult<Record> result = readRecord<Record>(path);
    if (result.status == ReadStatus::couldNotRead && result.lackedDescriptors) {
        // The limit passes: what this run last knew of the file stands in
        // for it, with the changes made since.
        logLine(QStringLiteral("⚠️ Error reading ") + fileName(path) + QStringLiteral(": ") + result.error);
        // latest already contains the changes that wait, so it comes before m_lastRead, which
        // knows nothing of them.
        if (pending != m_pending.cend())
            return Record::fromJson(pending->latest);
        if (const auto unwritten = m_unwritten.constFind(path); unwritten != m_unwritten.cend())
            return Record::fromJson(*unwritten);
        // With no change waiting, the last content read or written in this run answers. Without
        // that, the caller falls back to its defaults.
        if (const auto known = m_lastRead.constFind(path); known != m_lastRead.cend())
            return Record::fromJson(*known);
        return std::nullopt;
    }
    // Updated before the merge below, because save takes it as the new base if descriptors run out
    // again during that write.
    if (result.status == ReadStatus::read)
        m_lastRead.insert(path, result.object);
    if (pending != m_pending.cend() && result.status != ReadStatus::couldNotRead) {
        // Read again: the changes made meanwhile go on top of what it holds
        // (or of nothing, when it is gone or damaged), and are written now.
        const QJsonObject merged = result.status == ReadStatus::read
                                     ? withChanges(result.object, pending->before, pending->latest)
                                     : pending->latest;
        // merged is complete by now, and pending must not be used after this line. The entry has
        // to go before save runs: if descriptors ran out again, save would otherwise keep the old
        // base instead of the content just read, and later take other changes in the file for its
        // own.
        m_pending.remove(path);
        if (std::optional<Record> record = Record::fromJson(merged)) {
            m_unwritten.remove(path);
            // save reads the file once more and decides for itself whether it may be written. The
            // caller gets the merged record either way; a failure is recorded inside save.
            save(*record, path);
            return record;
        }
    }
    // From here on save refuses this path. load and save only ever add to the set, so the refusal
    // lasts as long as the manager does.
    if (result.status == ReadStatus::couldNotRead)
        m_couldNotRead.insert(path);
    if (result.status == ReadStatus::corrupt || result.status == ReadStatus::couldNotRead)
        logLine(QStringLiteral("⚠️ Error reading ") + fileName(path) + QStringLiteral(": ") + result.error);
    return std::move(result.record);
}

// Returns true only when writeFileAtomically reported success. The checks before it run in a fixed
// order: a path refused earlier, a file that can't be read now, a file that is corrupt. An early
// return leaves the file at path as it was.
template <typename Record>
bool PreferencesManager::save(const Record& record, const QString& path) const
{
    // What this run holds of a file it could not read is defaults: the
    // user's file stays, untouched, until a later run reads it.
    if (m_couldNotRead.contains(path)) {
        logLine(QStringLiteral("⚠️ Not writing ") + fileName(path)
                + QStringLiteral(": it could not be read earlier, so it is left as it is"));
        return false;
    }
    // Whoever changes one value starts from defaults when the file does not
    // parse; keep the user's file rather than replace it. What is in its
    // place and is not a file cannot be read either, and stays.
    {
        // Read again even if load has just done so, because the decision must rest on what is on
        // disk at the moment of writing.
        const ReadResult<Record> before = readRecord<Record>(path);
        if (before.status == ReadStatus::couldNotRead && before.lackedDescriptors) {
            // Kept as a change of what the file held, to go on top of it once
            // it can be read: the next access reads it and writes both.
            const auto pending = m_pending.constFind(path);
            // A further change made while one waits keeps the first base. If cardType changes and
            // then grammarType, before still holds neither change and latest holds both, so
            // withChanges can carry both over. Taking the first latest as the new base would lose
            // the cardType change. If nothing was read or written in this run, the record's
            // defaults are the base.
            const QJsonObject base = pending != m_pending.cend() ? pending->before
                                                                 : m_lastRead.value(path, Record().toJson());
            m_pending.insert(path, Pending{base, record.toJson()});
            logLine(QStringLiteral("⚠️ Not writing ") + fileName(path) + QStringLiteral(" yet: it cannot be read now (")
                    + before.error + QStringLiteral("); the change is written once it can be"));
            // The change is held in m_pending. Calling this class's own wrote would file it in
            // m_unwritten as well, so only the failure is noted here.
            m_notKept[path].wrote(false);
            return false;
        }
        if (before.status == ReadStatus::couldNotRead) {
            // Unlike a shortage of descriptors, this is final for the run: later saves return at
            // the first check without reading the file.
            m_couldNotRead.insert(path);
            logLine(QStringLiteral("⚠️ Not writing ") + fileName(path) + QStringLiteral(": it cannot be read (")
                    + before.error + QStringLiteral("), so it is left as it is"));
            return false;
        }
        // An empty result means the corrupt file is still in its place. When it was set aside, the
        // code goes on and writes a new file at path.
        if (before.status == ReadStatus::corrupt && setAsideCorruptFile(path).isEmpty()) {
            // Defaults over the only copy of the user's data: never.
            logLine(QStringLiteral("⚠️ Error writing ") + fileName(path)
                    + QStringLiteral(": the unreadable file could not be set aside, so it is left as it is"));
            // Puts the record into m_unwritten, so getters keep returning the new values although
            // the file still has its corrupt content.
            wrote(path, record.toJson(), false);
            return false;
        }
    }

    const QJsonObject object = record.toJson();
    QString error;
    if (!writeFileAtomically(path, json::pretty(QJsonDocument(object)), &error)) {
        logLine(QStringLiteral("⚠️ Error writing ") + fileName(path) + QStringLiteral(": ") + error);
        // The failed record stays in memory and becomes the starting point of the next change,
        // which then tries to write both.
        wrote(path, object, false);
        return false;
    }
    logLine(QStringLiteral("💾 Saved ") + fileName(path));
    wrote(path, object, true);
    return true;
}

// Books the outcome of a write. Success makes record the last known content of the file and ends
// whatever was waiting for path; failure keeps it for load to return. The maps are updated before
// the listeners run, so a listener that reads a setting sees the new state.
void PreferencesManager::wrote(const QString& path, const QJsonObject& record, bool succeeded) const
{
    if (succeeded) {
        m_unwritten.remove(path);
        m_pending.remove(path);
        m_lastRead.insert(path, record);
    } else
        m_unwritten.insert(path, record);
    // There is one entry per path, made on first use, and its answer decides whether the listeners
    // hear of this outcome.
    if (!m_notKept[path].wrote(succeeded))
        return;
    // A listener may write again: it runs on a copy.
    const QList<KeptAgainListener> listeners = m_keptAgain;
    // A listener whose context is null is skipped here and removed at the next call of
    // whenKeptAgain.
    for (const KeptAgainListener& listener : listeners)
        if (listener.context)
            listener.action(path);
}

std::optional<ChangeNotKept> PreferencesManager::firstChangeNotKept(const QString& path)
{
    return m_notKept[path].firstTelling(keepsChanges(path));
}

void PreferencesManager::whenKeptAgain(QObject* context, std::function<void(const QString& path)> action)
{
    // Dead entries are cleared whenever a new one comes, so the list does not grow with listeners
    // that are gone. An action registered with a null context is not run at all.
    m_keptAgain.removeIf([](const KeptAgainListener& listener) { return !listener.context; });
    m_keptAgain.append({context, std::move(action)});
}

// The two templates are defined in this file, so code elsewhere can link only to the
// instantiations listed here. A new record type used outside needs a load and a save line of its
// own.
template std::optional<PreferencesManager::AppPreferences>
PreferencesManager::load<PreferencesManager::AppPreferences>(const QString&) const;
template std::optional<PreferencesManager::WindowState>
PreferencesManager::load<PreferencesManager::WindowState>(const QString&) const;
template std::optional<PreferencesManager::CacheData>
PreferencesManager::load<PreferencesManager::CacheData>(const QString&) const;
template std::optional<DeckConfigurationStore> PreferencesManager::load<DeckConfigurationStore>(const QString&) const;
template bool PreferencesManager::save<PreferencesManager::AppPreferences>(const AppPreferences&, const QString&) const;
template bool PreferencesManager::save<PreferencesManager::WindowState>(const WindowState&, const QString&) const;
template bool PreferencesManager::save<PreferencesManager::CacheData>(const CacheData&, const QString&) const;
template bool PreferencesManager::save<DeckConfigurationStore>(const DeckConfigurationStore&, const QString&) const;

// MARK: whole records

PreferencesManager::AppPreferences PreferencesManager::preferences() const
{
    // A missing, corrupt or unreadable file ends as default values here unless earlier state
    // stands in, and the caller can't tell these cases apart.
    return load<AppPreferences>(preferencesFileURL()).value_or(AppPreferences());
}

PreferencesManager::WindowState PreferencesManager::windowState() const
{
    return load<WindowState>(windowStateFileURL()).value_or(WindowState());
}

DeckConfigurationStore PreferencesManager::deckConfigurations() const
{
    if (auto store = load<DeckConfigurationStore>(deckConfigurationsFileURL()))
        return *store;
    DeckConfigurationStore empty;
    // An empty map rather than an unset one: a store made for lack of a file thus differs from one
    // whose migration has removed legacyByName. migrateDeckConfigurationsToIds treats both as
    // nothing to move.
    empty.legacyByName.emplace();
    return empty;
}

bool PreferencesManager::setDeckConfigurations(const DeckConfigurationStore& store)
{
    const bool written = save(store, deckConfigurationsFileURL());
    if (written)
        logLine(QStringLiteral("💾 Saved deck configurations: byId=%1, legacy=%2")
                    .arg(store.configurationsById.size())
                    .arg(store.legacyByName ? store.legacyByName->size() : 0));
    return written;
}

// change works on a copy of the whole record, so the fields it leaves alone keep what the file or
// the remembered state held. False means the file was not written; getters may still return the
// new value, from m_unwritten or m_pending.
bool PreferencesManager::updatePreferences(const std::function<void(AppPreferences&)>& change)
{
    AppPreferences record = preferences();
    change(record);
    return save(record, preferencesFileURL());
}

// Follows the same read, change and write steps as updatePreferences. All window frames share one
// record, so setting one frame rewrites the file with the others unchanged.
bool PreferencesManager::updateWindowState(const std::function<void(WindowState&)>& change)
{
    WindowState record = windowState();
    change(record);
    return save(record, windowStateFileURL());
}

// MARK: single values

std::optional<QString> PreferencesManager::lastUsedDeck() const { return preferences().lastUsedDeck; }
// Passing no value removes the key from the file. The result of the write is dropped here; save
// has already logged a failure.
void PreferencesManager::setLastUsedDeck(const std::optional<QString>& value)
{
    updatePreferences([&](AppPreferences& p) { p.lastUsedDeck = value; });
}

QString PreferencesManager::cardType() const { return preferences().cardType; }
void PreferencesManager::setCardType(const QString& value)
{
    updatePreferences([&](AppPreferences& p) { p.cardType = value; });
}

QString PreferencesManager::grammarType() const { return preferences().grammarType; }
void PreferencesManager::setGrammarType(const QString& value)
{
    // The extra line is logged only after a real write, so the log does not claim a value that is
    // still only in memory.
    if (updatePreferences([&](AppPreferences& p) { p.grammarType = value; }))
        logLine(QStringLiteral("💾 Saved grammar type: ") + value);
}

bool PreferencesManager::aiGenerationEnabled() const { return preferences().aiGenerationEnabled; }
void PreferencesManager::setAiGenerationEnabled(bool value)
{
    updatePreferences([&](AppPreferences& p) { p.aiGenerationEnabled = value; });
}

bool PreferencesManager::strokeOrderEnabled() const { return preferences().strokeOrderEnabled; }
void PreferencesManager::setStrokeOrderEnabled(bool value)
{
    if (updatePreferences([&](AppPreferences& p) { p.strokeOrderEnabled = value; }))
        logLine(QStringLiteral("💾 Saved stroke order enabled: ") + boolText(value));
}

bool PreferencesManager::imageOcclusionHideAll() const { return preferences().imageOcclusionHideAll; }
void PreferencesManager::setImageOcclusionHideAll(bool value)
{
    if (updatePreferences([&](AppPreferences& p) { p.imageOcclusionHideAll = value; }))
        logLine(QStringLiteral("💾 Saved image occlusion hide all mode: ") + boolText(value));
}

// MARK: window frames

std::optional<QPointF> PreferencesManager::mainWindowPosition() const
{
    // One read of the record serves both fields, so x and y come from the same state of the file.
    const WindowState s = windowState();
    return pair<QPointF>(s.mainWindowX, s.mainWindowY);
}
void PreferencesManager::setMainWindowPosition(const std::optional<QPointF>& value)
{
    // Both fields are set or cleared together, which is the form pair needs: one alone would count
    // as no position. The size in the same record stays as it was.
    updateWindowState([&](WindowState& s) {
        s.mainWindowX = value ? std::optional(value->x()) : std::nullopt;
        s.mainWindowY = value ? std::optional(value->y()) : std::nullopt;
    });
}

std::optional<QSizeF> PreferencesManager::mainWindowSize() const
{
    const WindowState s = windowState();
    return pair<QSizeF>(s.mainWindowWidth, s.mainWindowHeight);
}
void PreferencesManager::setMainWindowSize(const std::optional<QSizeF>& value)
{
    // Clearing the size drops both keys from the file, while the window's position is kept.
    updateWindowState([&](WindowState& s) {
        s.mainWindowWidth = value ? std::optional(value->width()) : std::nullopt;
        s.mainWindowHeight = value ? std::optional(value->height()) : std::nullopt;
    });
}

std::optional<QPointF> PreferencesManager::browserWindowPosition() const
{
    const WindowState s = windowState();
    return pair<QPointF>(s.browserWindowX, s.browserWindowY);
}
void PreferencesManager::setBrowserWindowPosition(const std::optional<QPointF>& value)
{
    const bool written = updateWindowState([&](WindowState& s) {
        s.browserWindowX = value ? std::optional(value->x()) : std::nullopt;
        s.browserWindowY = value ? std::optional(value->y()) : std::nullopt;
    });
    // A cleared position is not logged, nor is a write that failed, since framesLine says "Saved"
    // and needs two numbers.
    if (value && written)
        logLine(framesLine(QStringLiteral("browser window position"), value->x(), value->y()));
}

std::optional<QSizeF> PreferencesManager::browserWindowSize() const
{
    const WindowState s = windowState();
    return pair<QSizeF>(s.browserWindowWidth, s.browserWindowHeight);
}
void PreferencesManager::setBrowserWindowSize(const std::optional<QSizeF>& value)
{
    const bool written = updateWindowState([&](WindowState& s) {
        s.browserWindowWidth = value ? std::optional(value->width()) : std::nullopt;
        s.browserWindowHeight = value ? std::optional(value->height()) : std::nullopt;
    });
    if (value && written)
        logLine(framesLine(QStringLiteral("browser window size"), value->width(), value->height()));
}

std::optional<QPointF> PreferencesManager::settingsWindowPosition() const
{
    const WindowState s = windowState();
    return pair<QPointF>(s.settingsWindowX, s.settingsWindowY);
}
void PreferencesManager::setSettingsWindowPosition(const std::optional<QPointF>& value)
{
    // settingsWindowWidth and settingsWindowHeight are not touched here, but they survive, because
    // the whole record was read before the change and is written back.
    const bool written = updateWindowState([&](WindowState& s) {
        s.settingsWindowX = value ? std::optional(value->x()) : std::nullopt;
        s.settingsWindowY = value ? std::optional(value->y()) : std::nullopt;
    });
    if (value && written)
        logLine(framesLine(QStringLiteral("settings window position"), value->x(), value->y()));
}

// MARK: deck configurations

std::optional<QMap<QString, qint64>> PreferencesManager::cachedDeckIds() const
{
    const auto cache = load<CacheData>(cacheFileURL());
    // No value comes from two cases: no cache record could be had, or the record has no name map.
    // An empty map is a value and says that a cache without decks was stored.
    if (!cache)
        return std::nullopt;
    return cache->deckNameToIdCache;
}

std::optional<QString> PreferencesManager::parentDeckName(const QString& deckName)
{
    // Empty parts are dropped, so "A::::B" splits into A and B and has the parent "A". "A::B::C"
    // gives "A::B", and "A" alone has no parent.
    const QStringList levels = deckName.split(QStringLiteral("::"), Qt::SkipEmptyParts);
    if (levels.size() < 2)
        return std::nullopt;
    return levels.mid(0, levels.size() - 1).join(QStringLiteral("::"));
}

QStringList PreferencesManager::childDeckNames(const QString& deckName) const
{
    const auto ids = cachedDeckIds();
    if (!ids)
        return {};
    // The separator belongs to the prefix: for "A" it is "A::", which takes "A::B" and also the
    // deeper "A::B::C", but not "AB". The result thus holds all descendants, in the key order of
    // the QMap.
    const QString prefix = deckName + QStringLiteral("::");
    QStringList children;
    for (auto it = ids->begin(); it != ids->end(); ++it) {
        if (it.key().startsWith(prefix, Qt::CaseSensitive))
            children.append(it.key());
    }
    return children;
}

void PreferencesManager::updateDeckNameToIdCache(const QMap<QString, qint64>& deckNamesAndIds)
{
    // The new map replaces the old cache as a whole, so decks missing from it drop out. Nothing is
    // read first, since toJson writes no other key that would have to be preserved.
    CacheData cache;
    cache.deckNameToIdCache = deckNamesAndIds;
    save(cache, cacheFileURL());
}

// Finds the deck's own configuration, by cached id first and by name second, and fills in the
// nearest ancestor's language if it has none. The inherited language exists only in the returned
// copy. Nothing is saved, so as long as the deck has no language of its own, a change at the
// ancestor shows on the next call.
std::optional<DeckConfiguration> PreferencesManager::getDeckConfiguration(const QString& deckName) const
{
    // The files are read once; the "::" levels are walked in a loop, so a deck
    // name of any depth costs one read and no stack per level.
    const DeckConfigurationStore store = deckConfigurations();
    const auto cache = cachedDeckIds();
    QStringList ids;
    for (qint64 id : store.configurationsById.keys())
        ids.append(QString::number(id));
    const QString idList = ids.join(QStringLiteral(", "));
    const QString nameList = store.legacyByName ? store.legacyByName->keys().join(QStringLiteral(", ")) : QStringLiteral("none");

    logLine(QStringLiteral("🔍 [getDeckConfiguration] Looking for deck: '") + deckName + QLatin1Char('\''));
    logLine(QStringLiteral("🔍 [getDeckConfiguration] Store contents:"));
    logLine(QStringLiteral("  - configurationsById: ") + idList);
    logLine(QStringLiteral("  - legacyByName keys: ") + nameList);
    // The deck's own look-up is logged; its ancestors' are not, or a deep
    // name would log its whole length once per level.
    const auto ownConfiguration = [&](const QString& name, bool logged) {
        const auto log = [logged](const QString& line) {
            if (logged)
                logLine(line);
        };
        std::optional<DeckConfiguration> result;
        // The cache only turns the name into an id. When it is absent, lacks the name or gives an
        // id the store does not hold, result stays empty and the look-up by name below gets its
        // turn.
        if (cache && cache->contains(name)) {
            const qint64 id = cache->value(name);
            log(QStringLiteral("🔍 [getDeckConfiguration] Found in name->ID cache, ID: ") + QString::number(id));
            if (store.configurationsById.contains(id)) {
                result = store.configurationsById.value(id);
                log(QStringLiteral("🔍 [getDeckConfiguration] Found config by ID"));
            } else {
                log(QStringLiteral("⚠️ [getDeckConfiguration] Cached ID not found in store, falling back to legacy"));
            }
        }
        if (!result) {
            log(QStringLiteral("🔍 [getDeckConfiguration] Checking legacyByName for '") + name + QLatin1Char('\''));
            if (store.legacyByName && store.legacyByName->contains(name))
                result = store.legacyByName->value(name);
            log(QStringLiteral("🔍 [getDeckConfiguration] Result: ") + (result ? QStringLiteral("FOUND") : QStringLiteral("NOT FOUND")));
        }
        return result;
    };

    // A deck with a language of its own needs nothing from above. Otherwise result is either empty
    // or a configuration still without a language, and both cases go on to the ancestors.
    std::optional<DeckConfiguration> result = ownConfiguration(deckName, true);
    if (result && result->targetLanguage)
        return result;

    // The language comes from the nearest ancestor that has one of its own
    // (levels in between have none, or the walk would have stopped there).
    // Ancestors are the leading levels joined again, as parentDeckName gives them.
    const QStringList levels = deckName.split(QStringLiteral("::"), Qt::SkipEmptyParts);
    if (levels.size() < 2)
        return result;
    // Joining the non-empty levels again gives a text in which each cut falls on a computable
    // index. deckName itself may hold extra separators: "A::::B" has 6 characters, the joined
    // "A::B" only 4.
    const QString joined = levels.join(QStringLiteral("::"));
    const QString parent = joined.left(joined.size() - levels.last().size() - 2);
    std::optional<QString> language;
    // end moves back over one level and its two-character separator at a time. For "A::B::C" it
    // starts at 7; depth 2 gives 4 and looks up "A::B", depth 1 gives 1 and looks up "A". Depth 0
    // is not visited, as nothing lies above the first level.
    qsizetype end = joined.size();
    for (qsizetype depth = levels.size() - 1; depth >= 1 && !language; --depth) {
        end -= levels[depth].size() + 2;
        if (const auto ancestor = ownConfiguration(joined.left(end), false); ancestor && ancestor->targetLanguage)
            language = ancestor->targetLanguage;
    }
    // No ancestor has a language either, so the deck's own configuration goes back as it was
    // found, or nothing if there was none.
    if (!language)
        return result;

    if (result) {
        logLine(QStringLiteral("🌐 [getDeckConfiguration] Inheriting targetLanguage '") + *language
                + QStringLiteral("' from parent '") + parent + QLatin1Char('\''));
    } else {
        logLine(QStringLiteral("🌐 [getDeckConfiguration] Creating new config with inherited targetLanguage '") + *language
                + QStringLiteral("' from parent '") + parent + QLatin1Char('\''));
        // The deck has no stored configuration, so one is made from its name alone. Callers thus
        // get a value for a deck that was not configured, as soon as an ancestor has a language.
        result.emplace(deckName);
    }
    result->targetLanguage = language;
    return result;
}

// Stores the configuration and passes its language down to descendants that have none. All changes
// are made in one copy of the store and written once at the end, so the deck and its descendants
// go into the file in the same write.
bool PreferencesManager::saveDeckConfiguration(const DeckConfiguration& configuration)
{
    DeckConfigurationStore store = deckConfigurations();
    store.upsertConfiguration(configuration);

    if (configuration.targetLanguage && !configuration.targetLanguage->isEmpty()) {
        const QString language = *configuration.targetLanguage;
        // Descendants are known only from the cached deck names. Without a cache the list is empty
        // and just the given deck is saved.
        const QStringList children = childDeckNames(configuration.deckName);
        if (!children.isEmpty())
            logLine(QStringLiteral("🌐 [saveDeckConfiguration] Propagating targetLanguage '%1' to %2 child deck(s)")
                        .arg(language)
                        .arg(children.size()));
        for (const QString& child : children) {
            std::optional<DeckConfiguration> childConfiguration;
            const auto ids = cachedDeckIds();
            // Same order as in getDeckConfiguration: by id, then by name. Without a match in
            // either, the child counts as not configured.
            if (ids && ids->contains(child) && store.configurationsById.contains(ids->value(child)))
                childConfiguration = store.configurationsById.value(ids->value(child));
            else if (store.legacyByName && store.legacyByName->contains(child))
                childConfiguration = store.legacyByName->value(child);
            if (!childConfiguration) {
                // A descendant without a configuration gets a new one, with its cached id when
                // known, because the language needs an entry in the store to be kept in.
                childConfiguration = DeckConfiguration(child);
                if (const auto again = cachedDeckIds(); again && again->contains(child))
                    childConfiguration->deckId = again->value(child);
            }

            // A language the child already has is not overwritten, even if it came from an earlier
            // save of the parent. Saving "A" with "en" gives "A::B" the language "en"; saving "A"
            // with "fr" later leaves "A::B" at "en".
            if (childConfiguration->targetLanguage) {
                logLine(QStringLiteral("🌐 [saveDeckConfiguration] Child '") + child
                        + QStringLiteral("' already has targetLanguage '") + *childConfiguration->targetLanguage
                        + QStringLiteral("', skipping"));
                continue;
            }
            logLine(QStringLiteral("🌐 [saveDeckConfiguration] Setting targetLanguage '") + language
                    + QStringLiteral("' on child '") + child + QLatin1Char('\''));
            childConfiguration->targetLanguage = language;
            store.upsertConfiguration(*childConfiguration);
        }
    }

    const bool written = setDeckConfigurations(store);
    if (written)
        logLine(QStringLiteral("💾 Saved configuration for deck: ") + configuration.deckName + QStringLiteral(" (id=")
                + (configuration.deckId ? QString::number(*configuration.deckId) : QStringLiteral("nil"))
                + QLatin1Char(')'));
    return written;
}

// Moves configurations keyed by name over to deck ids, once, and refreshes the cached deck names
// on each call, whichever way it returns.
void PreferencesManager::migrateDeckConfigurationsToIds(const QMap<QString, qint64>& deckNamesAndIds)
{
    // The preferences are read at the time of the call, so the flag is added to their current
    // content and not to an older copy.
    const auto markDone = [this] {
        AppPreferences record = preferences();
        record.deckIdMigrationDone = true;
        save(record, preferencesFileURL());
    };

    if (preferences().deckIdMigrationDone) {
        updateDeckNameToIdCache(deckNamesAndIds);
        return;
    }
    DeckConfigurationStore store = deckConfigurations();
    // With nothing keyed by name there is nothing to move, but the flag is still set, so later
    // calls take the short way above.
    if (!store.legacyByName || store.legacyByName->isEmpty()) {
        updateDeckNameToIdCache(deckNamesAndIds);
        markDone();
        return;
    }

    logLine(QStringLiteral("🔁 Migrating deck configurations to ID-keyed store..."));
    int migrated = 0;
    // Names left over are collected apart, because erasing from the map during the walk would
    // invalidate the iterator in use.
    QMap<QString, DeckConfiguration> remaining;
    for (auto it = store.legacyByName->begin(); it != store.legacyByName->end(); ++it) {
        // With the legacy names "A" and "B" and only "A" with id 5 in the given map, the
        // configuration of "A" goes to configurationsById under 5 and "B" stays, so migrated and
        // remaining are both 1. getDeckConfiguration still finds "B" through its look-up by name.
        if (!deckNamesAndIds.contains(it.key())) {
            remaining.insert(it.key(), it.value());
            continue;
        }
        DeckConfiguration moved = it.value();
        moved.deckId = deckNamesAndIds.value(it.key());
        moved.deckName = it.key();
        // The id was set on the copy before, as it serves as the key here. An entry already stored
        // under the same id is replaced by the one that was keyed by name.
        store.configurationsById.insert(*moved.deckId, moved);
        ++migrated;
    }
    // Once everything has moved, the map is unset rather than left empty, and getDeckConfiguration
    // then logs its names as "none".
    if (remaining.isEmpty())
        store.legacyByName.reset();
    else
        store.legacyByName = remaining;

    setDeckConfigurations(store);
    updateDeckNameToIdCache(deckNamesAndIds);
    markDone();
    logLine(QStringLiteral("✅ Migration complete. Migrated=%1, remaining legacy=%2").arg(migrated).arg(remaining.size()));
}

// MARK: import from the user-defaults store

void PreferencesManager::migrateFromUserDefaults()
{
    // This flag holds only for the one object. Across runs it is the presence of preferences.json
    // that prevents a second import.
    if (m_hasAttemptedMigration)
        return;
    m_hasAttemptedMigration = true;

    // Only this one file is looked at, and it is also the first one written below. If it can't be
    // written, the next start tries the import again.
    if (QFileInfo::exists(preferencesFileURL())) {
        logLine(QStringLiteral("✅ Configuration files already exist, skipping migration"));
        return;
    }
    logLine(QStringLiteral("🔄 Migrating configuration from UserDefaults to files..."));

    AppPreferences preferences;
    preferences.lastUsedDeck = m_defaults.string(QStringLiteral("lastUsedDeck"));
    preferences.cardType = m_defaults.string(QStringLiteral("cardType")).value_or(QStringLiteral("Basic"));
    preferences.grammarType = m_defaults.string(QStringLiteral("grammarType")).value_or(QStringLiteral("choice"));
    // contains is asked first so that an absent key leaves the default AppPreferences sets itself.
    // The last two flags below take whatever boolValue returns.
    if (m_defaults.contains(QStringLiteral("aiGenerationEnabled")))
        preferences.aiGenerationEnabled = m_defaults.boolValue(QStringLiteral("aiGenerationEnabled"));
    if (m_defaults.contains(QStringLiteral("strokeOrderEnabled")))
        preferences.strokeOrderEnabled = m_defaults.boolValue(QStringLiteral("strokeOrderEnabled"));
    preferences.imageOcclusionHideAll = m_defaults.boolValue(QStringLiteral("imageOcclusionHideAll"));
    preferences.deckIdMigrationDone = m_defaults.boolValue(QStringLiteral("deckIdMigrationDone"));
    // The closing line says all is saved only when every write was.
    bool allSaved = save(preferences, preferencesFileURL());

    // The other files may be newer than the old keys (only "preferences.json"
    // went missing): never replace one that exists.
    if (const auto bytes = m_defaults.data(QStringLiteral("deckConfigurations"));
        bytes && !QFileInfo::exists(deckConfigurationsFileURL())) {
        // save stands to the left of &&, so it runs even when an earlier write has failed. With
        // the operands swapped, one failure would skip the writes that follow.
        if (const auto store = DeckConfigurationStore::fromJson(*bytes))
            allSaved = save(*store, deckConfigurationsFileURL()) && allSaved;
    }

    if (!QFileInfo::exists(windowStateFileURL())) {
        // The old keys carry other names than the fields, such as windowPositionX for mainWindowX.
        // No key is read for the settings window, so its fields stay unset.
        const auto number = [this](const char* key) { return m_defaults.value(QString::fromLatin1(key)).toDouble(); };
        const auto assign = [](std::optional<double>& a, std::optional<double>& b, double x, double y) {
            // The counterpart of pair: (0, 25) sets both fields, while (0, 0) leaves both unset,
            // so no zero frame is written into the file.
            if (x != 0 || y != 0) {
                a = x;
                b = y;
            }
        };
        WindowState state;
        assign(state.mainWindowX, state.mainWindowY, number("windowPositionX"), number("windowPositionY"));
        assign(state.mainWindowWidth, state.mainWindowHeight, number("windowWidth"), number("windowHeight"));
        assign(state.browserWindowX, state.browserWindowY, number("browserWindowPositionX"),
               number("browserWindowPositionY"));
        assign(state.browserWindowWidth, state.browserWindowHeight, number("browserWindowWidth"),
               number("browserWindowHeight"));
        // Saved even when no old frame was found; the file then holds an empty object, which
        // decodes to a state without frames.
        allSaved = save(state, windowStateFileURL()) && allSaved;
    }

    if (const auto bytes = m_defaults.data(QStringLiteral("deckNameToIdCache"));
        bytes && !QFileInfo::exists(cacheFileURL())) {
        if (const auto names = json::parseObject(*bytes)) {
            // The old value is the bare map of names, so it is wrapped under its key to pass
            // through the same decoding and id checks as cache.json.
            const auto cache = CacheData::fromJson(QJsonObject{{QStringLiteral("deckNameToIdCache"), *names}});
            if (cache)
                allSaved = save(*cache, cacheFileURL()) && allSaved;
        }
    }

    // Both texts end in a colon because the directory follows as a log line of its own.
    logLine(allSaved ? QStringLiteral("✅ Migration complete! All configuration data saved to:")
                     : QStringLiteral("⚠️ Migration incomplete: not all configuration data could be saved to:"));
    logLine(QStringLiteral("   ") + m_dataDirectory);
}

} // namespace cardora
