/*
 * Gives the model tests short helpers for files and JSON, and a fixture with folders, a defaults
 * store and a settings store of its own. A test calls start() or startEmpty() before it uses
 * manager, which is null until then. Reading problems come back as empty values, while a test
 * input that cannot be opened for writing ends the run.
 */
#pragma once

#include "TempEnvironment.h"

#include "model/PreferencesManager.h"
#include "platform/UserDefaults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace cardora::test {

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(bytes);
}

inline QJsonObject readJsonObject(const QString& path)
{
    // Broken JSON and a top-level array both give an empty object, so a comparison with expected
    // keys fails instead of the parsing.
    return QJsonDocument::fromJson(readFile(path)).object();
}

inline QJsonObject parseJson(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

// Fresh folders, a user-defaults store of its own, and a settings store
// created on demand (creating it runs the one-time import).
struct ModelFixture {
    // Members are destroyed in reverse order: the manager first, then the defaults it was given,
    // and the folders last. Keep them in this order.
    TempEnvironment env;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(env.root() + "/defaults.ini");
    std::unique_ptr<PreferencesManager> manager;

    QString dataDir() const { return env.appData(); }
    QString file(const QString& name) const { return env.appData() + "/" + name; }

    PreferencesManager& start()
    {
        manager = std::make_unique<PreferencesManager>(dataDir(), *defaults);
        return *manager;
    }

    // The store with every file the import wrote removed again.
    PreferencesManager& startEmpty()
    {
        start();
        QDir dir(dataDir());
        for (const QString& name : dir.entryList(QDir::Files))
            dir.remove(name);
        return *manager;
    }

    QStringList files() const { return QDir(dataDir()).entryList(QDir::Files, QDir::Name); }
};

} // namespace cardora::test
