/*
 * Builds a temporary folder tree and an environment that points the program at it and at the stub
 * servers. The session, the onboarding flags and the preferences are written as files below that
 * tree, so a test puts them in place before start() launches a copy that is to read them. Copies
 * started from one sandbox share the same folders and servers, and the tree is removed together
 * with the sandbox.
 */
#include "CardoraSandbox.h"

#include "CardoraProcess.h"

#include "platform/BackendClient.h"
#include "platform/FileSecretStore.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QJsonDocument>
#include <QFile>

namespace cardora::test {

CardoraSandbox::CardoraSandbox()
{
    QDir root(m_root.path());
    for (const char* folder : {"home", "config", "data", "cache", "runtime"})
        root.mkpath(QString::fromLatin1(folder));
    // The runtime folder must be private, or Qt refuses it.
    QFile::setPermissions(runtimeDirectory(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

CardoraSandbox::~CardoraSandbox() = default;

QString CardoraSandbox::program()
{
    // The build's binary is used only when the variable is unset; a variable set to an empty text
    // gives an empty path.
    return qEnvironmentVariable("CARDORA_E2E_PROGRAM", QStringLiteral(CARDORA_BINARY));
}

QString CardoraSandbox::home() const { return m_root.path() + QStringLiteral("/home"); }
QString CardoraSandbox::runtimeDirectory() const { return m_root.path() + QStringLiteral("/runtime"); }
QString CardoraSandbox::configHome() const { return m_root.path() + QStringLiteral("/config"); }
QString CardoraSandbox::dataHome() const { return m_root.path() + QStringLiteral("/data"); }
QString CardoraSandbox::cacheHome() const { return m_root.path() + QStringLiteral("/cache"); }

QProcessEnvironment CardoraSandbox::environment() const
{
    // Starting from the test's own environment carries over what the program needs to reach the
    // desktop, such as DISPLAY. The inserts below replace inherited values.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the real app on the X server
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome());
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDirectory());
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("CARDORA_ANKICONNECT_URL"), anki.url().toString());
    env.insert(QStringLiteral("CARDORA_BACKEND_URL"), backend.url().toString());
    env.insert(QStringLiteral("CARDORA_BACKEND_ANON_KEY"), backend.anonKey());
    // These are removed because a developer's shell may have them set, and the copy would inherit
    // them.
    env.remove(QStringLiteral("CARDORA_UPDATE_FEED_URL"));
    env.remove(QStringLiteral("CARDORA_ANALYTICS_HOST"));
    env.remove(QStringLiteral("CARDORA_ANALYTICS_KEY"));
    return env;
}

QUuid CardoraSandbox::signIn(const QString& email, const QString& password, std::optional<qint64> lifetimeSeconds)
{
    const QUuid user = backend.addUser(email, password);
    // The constructor makes only the "data" folder itself, so the subfolder has to exist before
    // the secrets are written.
    QDir().mkpath(dataHome() + QStringLiteral("/CardoraSystem"));
    FileSecretStore secrets(dataHome() + QStringLiteral("/CardoraSystem/secrets.json"));
    // The key is the constant of BackendClient itself, so test and program cannot drift apart on
    // it.
    secrets.write(BackendClient::defaultStorageKey, QJsonDocument(backend.issueSession(user, lifetimeSeconds)).toJson(QJsonDocument::Compact));
    return user;
}

void CardoraSandbox::completeOnboarding()
{
    UserDefaults defaults(configHome() + QStringLiteral("/CardoraSystem/Cardora.ini"));
    defaults.set(QStringLiteral("hasCompletedOnboarding"), true);
    // The recorded path is the one start() launches, also when CARDORA_E2E_PROGRAM names another
    // binary.
    defaults.set(QStringLiteral("onboardingCompletedBundlePath"), program());
}

void CardoraSandbox::writePreferences(const QJsonObject& preferences)
{
    QDir().mkpath(dataHome() + QStringLiteral("/CardoraSystem"));
    QFile file(dataHome() + QStringLiteral("/CardoraSystem/preferences.json"));
    // Truncating replaces the earlier preferences as a whole: a key left out of the new object is
    // gone, not kept.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(preferences).toJson());
}

PreferencesManager::AppPreferences CardoraSandbox::cardPreferences(const QString& deck, const QString& cardType,
                                                                  bool aiDrafts)
{
    PreferencesManager::AppPreferences preferences;
    preferences.lastUsedDeck = deck;
    preferences.cardType = cardType;
    preferences.aiGenerationEnabled = aiDrafts;
    return preferences;
}

std::unique_ptr<CardoraProcess> CardoraSandbox::start(const QProcessEnvironment& extra)
{
    QProcessEnvironment env = environment();
    // The extras go in last, so a test's value wins over the sandbox's. They can replace a
    // variable but not remove it.
    for (const QString& key : extra.keys())
        env.insert(key, extra.value(key));
    auto process = std::make_unique<CardoraProcess>();
    // This returns without waiting for the launch to go through; the caller owns the process, and
    // destroying it kills the copy.
    process->start(program(), env);
    return process;
}

} // namespace cardora::test
