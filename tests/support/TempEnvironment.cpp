/*
 * Points the XDG variables at subfolders of a temporary directory and records each old value in
 * m_saved, from which the destructor restores them.
 */
#include "TempEnvironment.h"

#include <QDir>

namespace cardora::test {

TempEnvironment::TempEnvironment()
{
    QDir root(m_dir.path());
    root.mkpath(QStringLiteral("data"));
    root.mkpath(QStringLiteral("cache"));
    root.mkpath(QStringLiteral("config"));
    set("XDG_DATA_HOME", dataHome().toUtf8());
    set("XDG_CACHE_HOME", cacheHome().toUtf8());
    set("XDG_CONFIG_HOME", configHome().toUtf8());
}

TempEnvironment::~TempEnvironment()
{
    // Newest first, so a variable set twice ends at its first value: "a" changed to "b" and then
    // "c" goes back to "b", then "a".
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second.first)
            qputenv(it->first.constData(), it->second.second);
        else
            qunsetenv(it->first.constData());
    }
}

QString TempEnvironment::dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
QString TempEnvironment::cacheHome() const { return m_dir.path() + QStringLiteral("/cache"); }
QString TempEnvironment::configHome() const { return m_dir.path() + QStringLiteral("/config"); }
QString TempEnvironment::appData() const { return dataHome() + QStringLiteral("/CardoraSystem"); }

void TempEnvironment::set(const char* name, const QByteArray& value)
{
    // The flag tells an unset variable from an empty one, as qgetenv returns an empty array for
    // both.
    m_saved.push_back({QByteArray(name), {qEnvironmentVariableIsSet(name), qgetenv(name)}});
    qputenv(name, value);
}

} // namespace cardora::test
