#pragma once

#include "FakePasteboard.h"
#include "FakeSecretStore.h"
#include "FakeUrlOpener.h"
#include "PlainEmbeddedViews.h"
#include "StubBackend.h"
#include "TempEnvironment.h"
#include "WaitLimit.h"

#include "account/SupabaseService.h"
#include "anki/AnkiConnectService.h"
#include "base/DetachedTask.h"
#include "model/PreferencesManager.h"
#include "onboarding/OnboardingState.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"

#include <QTest>

#include <memory>

namespace cardora::test {

// Nothing listens here: pages that never reach Anki get a client all the same.
inline QUrl unreachableAnkiUrl()
{
    return QUrl(QStringLiteral("http://127.0.0.1:9"));
}

// A settings view model with an account service, an Anki client, a
// settings store, a tour state, a clipboard and an address opener of its
// own; the service talks to a stub backend.
struct SettingsModelFixture {
    explicit SettingsModelFixture(const QUrl& ankiUrl = unreachableAnkiUrl())
        : anki(ankiUrl)
    {
    }

    TempEnvironment env;
    StubBackend backend;
    std::shared_ptr<FakeSecretStore> secrets = std::make_shared<FakeSecretStore>();
    SupabaseService service{backend.url(), backend.anonKey(), secrets, env.appData(), nullptr};
    AnkiConnectService anki;
    UserDefaults defaults{env.root() + QStringLiteral("/defaults.ini")};
    PreferencesManager preferences{env.appData(), defaults};
    OnboardingState onboarding;
    FakePasteboard pasteboard;
    FakeUrlOpener urlOpener;
    SettingsViewModel model{service, anki, preferences, onboarding, pasteboard, urlOpener};

    // Barrier for "nothing was sent": one request through the same service,
    // started after whatever the test did, must reach the stub; anything sent
    // before it has arrived by then. The barrier asks for a password reset
    // ("recover") or signs in with an unknown account ("token").
    void waitForBackendBarrier(const QString& endpoint = QStringLiteral("recover"))
    {
        const QString path = QStringLiteral("/auth/v1/") + endpoint;
        const int before = backend.server().requestCount(path);
        startBarrier(&service, endpoint == QLatin1String("token"));
        QTRY_COMPARE_WITH_TIMEOUT(backend.server().requestCount(path), before + 1, waitLimitMs);
    }

private:
    static void startBarrier(SupabaseService* target, bool signIn)
    {
        startDetached(barrierRequest(target, signIn), QStringLiteral("Barrier"));
    }
    // Its failure (no such account) is the expected answer.
    static QCoro::Task<void> barrierRequest(QPointer<SupabaseService> service, bool signIn)
    {
        const QString email = QStringLiteral("barrier@example.com");
        const QString password = QStringLiteral("barrier-password");
        try {
            if (service && signIn)
                co_await service->signIn(email, password);
            else if (service)
                co_await service->resetPassword(email);
        } catch (const std::exception&) {
        }
    }
};

// A settings view on the account page.
struct SettingsFixture : SettingsModelFixture {
    SettingsView view{model, plainEmbeddedViews(), {}};

    SettingsFixture() { model.setSelectedCategory(SettingsCategory::account); }
};

} // namespace cardora::test
