#pragma once

#include "base/AtomicFile.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace cardora {

// The user-defaults store: small facts about first launch and onboarding,
// and what older versions kept before the JSON files existed. An INI file
// in the format QSettings writes, read by our own reader: only strings,
// numbers, lists and bytes come out of it, never typed objects. A file that
// does not parse is set aside (logged) and the store starts empty; one that
// cannot be opened or read is left as it is, and this run writes nothing to it.
// Save for one that could not be read only for lack of descriptors (the
// limit of open files, which passes): it is read again at the next access,
// and the changes made meanwhile are written on top of what it holds.
class UserDefaults {
public:
    // The application's store (~/.config/CardoraSystem/Cardora.ini), made by
    // its owner: the first store made and still alive.
    static UserDefaults& standard();
    explicit UserDefaults(const QString& iniPath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const;
    bool boolValue(const QString& key) const;                   // false when absent
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    qint64 integer(const QString& key) const;                   // 0 when absent

    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);

    QString path() const { return m_path; }

    // Whether changes are saved this run: not when the file could not be
    // read at start (something other than a file in its place included), nor
    // set aside when damaged, since it is then left as it is.
    bool keepsChanges() const { return m_writable; }
    // Whether the file's last write failed: it may lack changes this run holds.
    bool lastWriteFailed() const { return m_notKept.lastWriteFailed(); }
    // Asked right after a change the user made: why such a change is not
    // saved (the file could not be read, or its last write failed), the
    // first time since the file was last written, so the user is told once,
    // and again after a write that succeeded followed by one that failed.
    // Every write is of all that is in memory: one that succeeds keeps every
    // change before it, told or not.
    std::optional<ChangeNotKept> firstChangeNotKept();
    // Runs action each time a write succeeds after the last one failed: a
    // notice that changes are not kept goes. Ends with context.
    void whenKeptAgain(QObject* context, std::function<void()> action);

private:
    void load();
    void save();
    // Puts the changes made while the file could not be read on top of what
    // it read as, and writes them.
    void keepChangesMadeMeanwhile();
    // The file is read again when its last read lacked descriptors.
    void readAgainIfDue() const;

    QString m_path;
    QVariantMap m_values;
    // False when the file could not be read, or did not parse and could not
    // be moved aside: it is never overwritten then.
    bool m_writable = true;
    // Its last read lacked descriptors: read again at the next access.
    bool m_readAgain = false;
    // Changes made while it could not be read: keys set and keys removed.
    QVariantMap m_changed;
    QSet<QString> m_removed;
    // Whether the last write failed (a full disk, a read-only folder), so
    // that what is in memory is not on disk, and whether that was told.
    NotKeptSpell m_notKept;
    struct KeptAgainListener {
        QPointer<QObject> context;
        std::function<void()> action;
    };
    QList<KeptAgainListener> m_keptAgain;
};

} // namespace cardora
