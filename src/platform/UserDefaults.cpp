/*
 * Keeps a key-value map in memory and mirrors it to one INI file: construction loads it, getters
 * answer from the map, and changes write the whole map out through save(). Getters and setters
 * first retry a read that lacked descriptors. While that read is still due, changes also gather in
 * m_changed and m_removed, to be merged over what the file turns out to hold. A file that stays
 * unreadable clears m_writable, and changes then live in memory only.
 */
#include "platform/UserDefaults.h"

#include "base/AtomicFile.h"
#include "base/Log.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <utility>

namespace cardora {

namespace {
UserDefaults* standardStore = nullptr;
} // namespace

UserDefaults::UserDefaults(const QString& iniPath)
    : m_path(iniPath)
{
    if (!standardStore)
        standardStore = this;
    load();
}

UserDefaults::~UserDefaults()
{
    // Only the registered store clears the pointer, so the end of a second store leaves standard()
    // working.
    if (standardStore == this)
        standardStore = nullptr;
}

UserDefaults& UserDefaults::standard()
{
    Q_ASSERT(standardStore);
    return *standardStore;
}

void UserDefaults::load()
{
    bool lacked = false;
    const WholeFile whole = readWholeFile(m_path, &lacked);
    // Cleared before the merges below, since save() puts the write off while this flag is set.
    m_readAgain = false;
    if (whole.status == WholeFile::Status::missing) {
        keepChangesMadeMeanwhile();
        return;
    }
    const QString name = QFileInfo(m_path).fileName();
    if (whole.status == WholeFile::Status::couldNotRead) {
        logLine(QStringLiteral("⚠️ Cannot read %1: %2").arg(name, whole.error));
        // The limit of open files passes: it is read at the next access.
        if (lacked) {
            m_readAgain = true;
            return;
        }
        // Not corrupt: left in its place, and this run writes nothing over it.
        m_writable = false;
        return;
    }
    std::optional<ini::Parsed> parsed = ini::parse(whole.bytes);
    if (!parsed) {
        // As with the JSON settings: keep the user's file, then start over.
        logLine(QStringLiteral("⚠️ Cannot read %1: not an INI file").arg(name));
        m_writable = !setAsideCorruptFile(m_path).isEmpty();
        // On a repeated read the map may already hold changes; the next call restores them from
        // m_changed.
        m_values.clear();
        keepChangesMadeMeanwhile();
        return;
    }
    for (const QString& key : parsed->skippedKeys)
        logLine(QStringLiteral("⚠️ Ignored the typed value of %1 in %2").arg(key, name));
    m_values = std::move(parsed->values);
    keepChangesMadeMeanwhile();
}

void UserDefaults::keepChangesMadeMeanwhile()
{
    // An ordinary load ends here, without writing the file it has just read.
    if (m_changed.isEmpty() && m_removed.isEmpty())
        return;
    // With a=1 and b=2 in the file, a set to 5 and b removed meanwhile, the result is a=5 alone.
    // No key is in both collections, as set() and remove() each take it out of the other.
    for (auto it = m_changed.cbegin(); it != m_changed.cend(); ++it)
        m_values.insert(it.key(), it.value());
    for (const QString& key : std::as_const(m_removed))
        m_values.remove(key);
    m_changed.clear();
    m_removed.clear();
    save();
}

void UserDefaults::readAgainIfDue() const
{
    // If the read lacks descriptors again, load() sets the flag anew and the next access retries.
    if (m_readAgain)
        const_cast<UserDefaults*>(this)->load();
}

void UserDefaults::save()
{
    if (!m_writable) {
        logLine(QStringLiteral("⚠️ Not writing %1: the file that could not be read is still in its place").arg(m_path));
        return;
    }
    if (m_readAgain) {
        // Written on top of what the file holds, once it can be read.
        logLine(QStringLiteral("⚠️ Not writing %1 yet: it cannot be read now; the change is written once it can be")
                    .arg(m_path));
        m_notKept.wrote(false);
        return;
    }
    QString error;
    const bool written = writeFileAtomically(m_path, ini::serialize(m_values), &error);
    if (!written)
        logLine(QStringLiteral("⚠️ Cannot write %1: %2").arg(m_path, error));
    if (!m_notKept.wrote(written))
        return;
    // A listener may write again: it runs on a copy.
    const QList<KeptAgainListener> listeners = m_keptAgain;
    // Checked just before each call, because an earlier listener may have destroyed this one's
    // context.
    for (const KeptAgainListener& listener : listeners)
        if (listener.context)
            listener.action();
}

std::optional<ChangeNotKept> UserDefaults::firstChangeNotKept()
{
    readAgainIfDue();
    return m_notKept.firstTelling(m_writable);
}

void UserDefaults::whenKeptAgain(QObject* context, std::function<void()> action)
{
    // save() only skips listeners whose context is gone; they are dropped here.
    m_keptAgain.removeIf([](const KeptAgainListener& listener) { return !listener.context; });
    m_keptAgain.append({context, std::move(action)});
}

bool UserDefaults::contains(const QString& key) const
{
    readAgainIfDue();
    return m_values.contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    readAgainIfDue();
    return m_values.value(key);
}

bool UserDefaults::boolValue(const QString& key) const
{
    readAgainIfDue();
    return m_values.value(key, false).toBool();
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    readAgainIfDue();
    if (!m_values.contains(key))
        return std::nullopt;
    return m_values.value(key).toString();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    readAgainIfDue();
    if (!m_values.contains(key))
        return std::nullopt;
    return m_values.value(key).toByteArray();
}

qint64 UserDefaults::integer(const QString& key) const
{
    readAgainIfDue();
    // A value that does not convert to a number gives 0 too, like an absent key.
    return m_values.value(key, 0).toLongLong();
}

void UserDefaults::set(const QString& key, const QVariant& value)
{
    // Must come before the insert: a successful retry replaces the whole map.
    readAgainIfDue();
    m_values.insert(key, value);
    if (m_readAgain) {
        m_changed.insert(key, value);
        m_removed.remove(key);
    }
    save();
}

void UserDefaults::remove(const QString& key)
{
    readAgainIfDue();
    if (m_readAgain) {
        // What the file holds is not known yet: the key goes from it too.
        m_changed.remove(key);
        m_removed.insert(key);
        m_values.remove(key);
        // Writes nothing yet, but records that the removal is not on disk.
        save();
        return;
    }
    // Removing an absent key causes no write.
    if (m_values.remove(key) > 0)
        save();
}

} // namespace cardora
