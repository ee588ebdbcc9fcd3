#pragma once

#include "StubAnkiConnect.h"
#include "StubBackend.h"

#include "model/PreferencesManager.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QUuid>

#include <memory>
#include <optional>

namespace cardora::test {

class CardoraProcess;

// A user's world for the real cardora binary: a home and XDG folders of its
// own, a private runtime folder (shared by every copy started from the same
// sandbox, as in one login session), Anki and the hosted backend as stub
// servers of this test process, and no update feed or analytics.
class CardoraSandbox {
public:
    CardoraSandbox();
    ~CardoraSandbox();
    CardoraSandbox(const CardoraSandbox&) = delete;
    CardoraSandbox& operator=(const CardoraSandbox&) = delete;

    StubAnkiConnect anki;
    StubBackend backend;

    // The cardora binary the tests run: the build's, or the one named by
    // CARDORA_E2E_PROGRAM (an installed copy, scripts/check-install).
    static QString program();

    QString home() const;
    QString runtimeDirectory() const;
    QString configHome() const;
    QString dataHome() const;
    QString cacheHome() const;
    // The environment a copy of cardora starts with; tests may add to it.
    QProcessEnvironment environment() const;

    // A confirmed user of the stub backend whose session is stored where a
    // copy of cardora finds it at start: the 0600 secrets file of the data
    // folder (a private D-Bus session has no Secret Service). A negative
    // lifetime stores a session that has already expired.
    QUuid signIn(const QString& email, const QString& password,
                 std::optional<qint64> lifetimeSeconds = std::nullopt);

    // The onboarding completed by this binary with the permission granted,
    // so cardora waits in the tray as a returning user's does.
    void completeOnboarding();
    // "preferences.json" of the data folder, as the card editor leaves it.
    void writePreferences(const QJsonObject& preferences);
    // The editor's last deck and card type, with AI drafts on or off.
    static PreferencesManager::AppPreferences cardPreferences(const QString& deck, const QString& cardType,
                                                              bool aiDrafts);

    // Starts a copy of cardora; it runs until stopped or destroyed.
    std::unique_ptr<CardoraProcess> start(const QProcessEnvironment& extra = {});

private:
    QTemporaryDir m_root;
};

} // namespace cardora::test
