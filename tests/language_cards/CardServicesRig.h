#pragma once

#include "SpeechRig.h"

#include "ai/AnalyticsService.h"
#include "model/PreferencesManager.h"
#include "platform/UserDefaults.h"

#include <QTemporaryDir>

namespace cardora::test {

// What the services that draft a language card read: the speech backend's
// rig, the settings, analytics that send nothing, and a media folder.
struct CardServicesRig {
    SpeechRig speech;
    QTemporaryDir media;
    UserDefaults defaults{speech.account.environment.root() + QStringLiteral("/defaults.ini")};
    PreferencesManager preferences{speech.account.environment.appData(), defaults};
    AnalyticsService analytics{[] { return false; }, [](const QString&, const QVariantMap&) {}};

    explicit CardServicesRig(bool signIn = true)
        : speech(signIn)
    {
    }
};

} // namespace cardora::test
