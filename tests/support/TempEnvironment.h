#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

namespace cardora::test {

// Fresh XDG data, cache and config folders for one test; the previous
// values come back when it goes out of scope.
class TempEnvironment {
public:
    TempEnvironment();
    ~TempEnvironment();
    TempEnvironment(const TempEnvironment&) = delete;
    TempEnvironment& operator=(const TempEnvironment&) = delete;

    QString root() const { return m_dir.path(); }
    QString dataHome() const;    // $XDG_DATA_HOME
    QString cacheHome() const;   // $XDG_CACHE_HOME
    QString configHome() const;  // $XDG_CONFIG_HOME
    // The app's data folder inside dataHome (not created).
    QString appData() const;

    // Sets another variable for the life of this object.
    void set(const char* name, const QByteArray& value);

private:
    QTemporaryDir m_dir;
    std::vector<std::pair<QByteArray, std::pair<bool, QByteArray>>> m_saved;
};

} // namespace cardora::test
