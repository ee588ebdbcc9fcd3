#pragma once

#include "app/BundleInfo.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace cardora {

class UserDefaults;

// Whether this launch opens the onboarding: on the first launch, after the
// app moved to another path, while the onboarding is unfinished, and while
// the accessibility permission is missing.
struct FirstLaunchCheck {
    static inline const QString hasCompletedOnboardingKey = QStringLiteral("hasCompletedOnboarding");
    static inline const QString completedVersionKey = QStringLiteral("onboardingCompletedVersion");
    static inline const QString completedBuildKey = QStringLiteral("onboardingCompletedBuild");
    static inline const QString completedBundlePathKey = QStringLiteral("onboardingCompletedBundlePath");

    bool keyExists = false;
    bool onboardingCompleted = false;
    bool accessibilityGranted = false;
    bool isReinstall = false;
    BundleInfo bundle;
    std::optional<QString> storedVersion;
    std::optional<QString> storedBuild;
    std::optional<QString> storedBundlePath;

    static FirstLaunchCheck read(const UserDefaults& defaults, bool accessibilityGranted, const BundleInfo& bundle);

    bool isFirstLaunch() const { return !keyExists; }
    bool shouldShowOnboarding() const;
    // The diagnostic block of the decision.
    QStringList describe() const;
};

} // namespace cardora
