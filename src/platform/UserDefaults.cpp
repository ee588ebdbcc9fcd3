#include "platform/UserDefaults.h"

#include "base/AtomicFile.h"
#include "base/Log.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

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
    const WholeFile whole = readWholeFile(m_path);
    if (whole.status == WholeFile::Status::missing)
        return;
    const QString name = QFileInfo(m_path).fileName();
    if (whole.status == WholeFile::Status::couldNotRead) {
        // Not corrupt: left in its place, and this run writes nothing over it.
        logLine(QStringLiteral("⚠️ Cannot read %1: %2").arg(name, whole.error));
        m_writable = false;
        return;
    }
    std::optional<ini::Parsed> parsed = ini::parse(whole.bytes);
    if (!parsed) {
        // As with the JSON settings: keep the user's file, then start over.
        logLine(QStringLiteral("⚠️ Cannot read %1: not an INI file").arg(name));
        m_writable = !setAsideCorruptFile(m_path).isEmpty();
        return;
    }
    for (const QString& key : parsed->skippedKeys)
        logLine(QStringLiteral("⚠️ Ignored the typed value of %1 in %2").arg(key, name));
    m_values = std::move(parsed->values);
}

void UserDefaults::save()
{
    if (!m_writable) {
        logLine(QStringLiteral("⚠️ Not writing %1: the file that could not be read is still in its place").arg(m_path));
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
    for (const KeptAgainListener& listener : listeners)
        if (listener.context)
            listener.action();
}

std::optional<ChangeNotKept> UserDefaults::firstChangeNotKept()
{
    return m_notKept.firstTelling(m_writable);
}

void UserDefaults::whenKeptAgain(QObject* context, std::function<void()> action)
{
    m_keptAgain.removeIf([](const KeptAgainListener& listener) { return !listener.context; });
    m_keptAgain.append({context, std::move(action)});
}

bool UserDefaults::contains(const QString& key) const { return m_values.contains(key); }
QVariant UserDefaults::value(const QString& key) const { return m_values.value(key); }

bool UserDefaults::boolValue(const QString& key) const
{
    return m_values.value(key, false).toBool();
}

std::optional<QString> UserDefaults::string(const QString& key) const
{
    if (!m_values.contains(key))
        return std::nullopt;
    return m_values.value(key).toString();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const
{
    if (!m_values.contains(key))
        return std::nullopt;
    return m_values.value(key).toByteArray();
}

qint64 UserDefaults::integer(const QString& key) const
{
    return m_values.value(key, 0).toLongLong();
}

void UserDefaults::set(const QString& key, const QVariant& value)
{
    m_values.insert(key, value);
    save();
}

void UserDefaults::remove(const QString& key)
{
    if (m_values.remove(key) > 0)
        save();
}

} // namespace cardora
