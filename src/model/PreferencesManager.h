#pragma once

#include "base/AtomicFile.h"
#include "model/DeckConfiguration.h"
#include "model/DeckConfigurationStore.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace cardora {

class UserDefaults;

// The settings store: four JSON files in the application data folder. No
// setting is kept in memory; every read opens its file and every change
// rewrites the whole file. Save for what a write that failed (a full disk,
// a read-only folder) was to hold: that record is what the file reads as
// this run, so the user's change stays and the file's next write carries
// it with the next change. And save for a file that could not be read only
// for lack of descriptors (the limit of open files, which passes): it reads
// as what this run last read of it, with the changes made since; those are
// kept as changes, and the file's next access that reads it writes them on
// top of what it holds.
class PreferencesManager {
public:
    // "preferences.json"
    struct AppPreferences {
        std::optional<QString> lastUsedDeck;
        QString cardType = QStringLiteral("Basic");
        QString grammarType = QStringLiteral("choice");
        bool aiGenerationEnabled = false;
        bool strokeOrderEnabled = false;
        bool imageOcclusionHideAll = false;
        bool deckIdMigrationDone = false;

        QJsonObject toJson() const;
        static std::optional<AppPreferences> fromJson(const QJsonObject& object, QString* error = nullptr);
        friend bool operator==(const AppPreferences&, const AppPreferences&) = default;
    };

    // "window_state.json": window frames in Qt's screen coordinates.
    struct WindowState {
        std::optional<double> mainWindowX, mainWindowY, mainWindowWidth, mainWindowHeight;
        std::optional<double> browserWindowX, browserWindowY, browserWindowWidth, browserWindowHeight;
        std::optional<double> settingsWindowX, settingsWindowY, settingsWindowWidth, settingsWindowHeight;

        QJsonObject toJson() const;
        static std::optional<WindowState> fromJson(const QJsonObject& object, QString* error = nullptr);
        friend bool operator==(const WindowState&, const WindowState&) = default;
    };

    // "cache.json": Anki's deck ids by full deck name, from the last deck list.
    struct CacheData {
        std::optional<QMap<QString, qint64>> deckNameToIdCache;

        QJsonObject toJson() const;
        static std::optional<CacheData> fromJson(const QJsonObject& object, QString* error = nullptr);
        friend bool operator==(const CacheData&, const CacheData&) = default;
    };

    // The application's store, made by its owner: the first one made and
    // still alive.
    static PreferencesManager& shared();

    // Creates the folder and runs the one-time import from `defaults`.
    PreferencesManager(const QString& dataDirectory, UserDefaults& defaults);
    ~PreferencesManager();
    PreferencesManager(const PreferencesManager&) = delete;
    PreferencesManager& operator=(const PreferencesManager&) = delete;

    QString dataDirectory() const { return m_dataDirectory; }
    // The store the older layout kept its settings in, which the onboarding
    // keeps its facts in.
    UserDefaults& userDefaults() const { return m_defaults; }
    QString deckConfigurationsFileURL() const;
    QString preferencesFileURL() const;
    QString windowStateFileURL() const;
    QString cacheFileURL() const;

    // Nothing when the file is missing or unreadable (the latter is logged).
    // What a failed write was to hold, while the file has not been written.
    // At the limit of open files, what was last known of it (see above).
    template <typename Record>
    std::optional<Record> load(const QString& path) const;
    // Writes atomically and logs the outcome. A file read whole that does not
    // parse as Record is first set aside, never silently replaced; one that
    // could not be opened or read this run is not written at all.
    // Returns whether the file was written.
    template <typename Record>
    bool save(const Record& record, const QString& path) const;

    // Whether changes to the file are saved this run: not once it could not
    // be opened or read, since it is then left as it is; for lack of
    // descriptors only, they are saved once it can be.
    bool keepsChanges(const QString& path) const { return !m_couldNotRead.contains(path); }
    // Whether the file's last write failed: it may lack changes this run holds.
    bool lastWriteFailed(const QString& path) const
    {
        const auto spell = m_notKept.constFind(path);
        return spell != m_notKept.cend() && spell->lastWriteFailed();
    }
    // Asked right after a change the user made to the file: why such a
    // change is not saved (the file could not be read, or its last write
    // failed), the first time since the file was last written, so the user
    // is told once where the change was made, and again after a write that
    // succeeded followed by one that failed. A write that failed and was
    // not told stays to be told until a write of the file succeeds: that
    // write carries the change (see above), so it is kept.
    std::optional<ChangeNotKept> firstChangeNotKept(const QString& path);
    // Runs action with the file's path each time a write of it succeeds
    // after its last one failed: every change is in the file again, and a
    // notice that changes are not kept goes. Ends with context.
    void whenKeptAgain(QObject* context, std::function<void(const QString& path)> action);

    AppPreferences preferences() const;
    WindowState windowState() const;
    DeckConfigurationStore deckConfigurations() const;
    // Returns whether the file was written.
    bool setDeckConfigurations(const DeckConfigurationStore& store);

    std::optional<QString> lastUsedDeck() const;
    void setLastUsedDeck(const std::optional<QString>& value);
    QString cardType() const;
    void setCardType(const QString& value);
    QString grammarType() const;
    void setGrammarType(const QString& value);
    bool aiGenerationEnabled() const;
    void setAiGenerationEnabled(bool value);
    bool strokeOrderEnabled() const;
    void setStrokeOrderEnabled(bool value);
    bool imageOcclusionHideAll() const;
    void setImageOcclusionHideAll(bool value);

    // A pair reads as a value only when both fields are present and not both 0.
    std::optional<QPointF> mainWindowPosition() const;
    void setMainWindowPosition(const std::optional<QPointF>& value);
    std::optional<QSizeF> mainWindowSize() const;
    void setMainWindowSize(const std::optional<QSizeF>& value);
    std::optional<QPointF> browserWindowPosition() const;
    void setBrowserWindowPosition(const std::optional<QPointF>& value);
    std::optional<QSizeF> browserWindowSize() const;
    void setBrowserWindowSize(const std::optional<QSizeF>& value);
    std::optional<QPointF> settingsWindowPosition() const;
    void setSettingsWindowPosition(const std::optional<QPointF>& value);

    // Deck configurations: look-up by name through the id cache, with the
    // target language inherited from the nearest configured ancestor.
    std::optional<DeckConfiguration> getDeckConfiguration(const QString& deckName) const;
    // Stores the configuration and passes its target language on to cached
    // sub-decks that have none. Returns whether the file was written.
    bool saveDeckConfiguration(const DeckConfiguration& configuration);
    // Moves by-name configurations to deck ids once; always refreshes the cache.
    void migrateDeckConfigurationsToIds(const QMap<QString, qint64>& deckNamesAndIds);
    void updateDeckNameToIdCache(const QMap<QString, qint64>& deckNamesAndIds);
    // Cached sub-decks of every depth.
    QStringList childDeckNames(const QString& deckName) const;
    static std::optional<QString> parentDeckName(const QString& deckName);

    // Copies what an older layout kept in the user-defaults store into the
    // files, once, when "preferences.json" does not exist yet.
    void migrateFromUserDefaults();

private:
    std::optional<QMap<QString, qint64>> cachedDeckIds() const;
    // Whether the changed record was written.
    bool updatePreferences(const std::function<void(AppPreferences&)>& change);
    bool updateWindowState(const std::function<void(WindowState&)>& change);

    QString m_dataDirectory;
    UserDefaults& m_defaults;
    bool m_hasAttemptedMigration = false;
    // Files this run could not open or read: never written over.
    mutable QSet<QString> m_couldNotRead;
    // By file: whether its last write failed, and whether that was told.
    mutable QHash<QString, NotKeptSpell> m_notKept;
    // By file: what its last write was to hold when that write failed.
    mutable QHash<QString, QJsonObject> m_unwritten;
    // By file: what it held when last read or written this run.
    mutable QHash<QString, QJsonObject> m_lastRead;
    // By file: changes made while it could not be read for lack of
    // descriptors, from what it held then to what they made of it.
    struct Pending {
        QJsonObject before;
        QJsonObject latest;
    };
    mutable QHash<QString, Pending> m_pending;
    struct KeptAgainListener {
        QPointer<QObject> context;
        std::function<void(const QString&)> action;
    };
    QList<KeptAgainListener> m_keptAgain;
    void wrote(const QString& path, const QJsonObject& record, bool succeeded) const;
};

} // namespace cardora
