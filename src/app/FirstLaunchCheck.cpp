/*
 * Gathers what the onboarding decision needs into one snapshot, then answers from that alone.
 * read() takes the stored values from the defaults and the current ones from its caller;
 * shouldShowOnboarding() and describe() work on the copied fields, so the logged block matches the
 * decision even if the defaults change later.
 */
#include "app/FirstLaunchCheck.h"

#include "platform/UserDefaults.h"

namespace cardora {

namespace {
QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString orText(const QString& value, const QString& missing)
{
    return value.isEmpty() ? missing : value;
}
} // namespace

FirstLaunchCheck FirstLaunchCheck::read(const UserDefaults& defaults, bool accessibilityGranted, const BundleInfo& bundle)
{
    FirstLaunchCheck check;
    check.keyExists = defaults.contains(hasCompletedOnboardingKey);
    check.onboardingCompleted = defaults.boolValue(hasCompletedOnboardingKey);
    check.accessibilityGranted = accessibilityGranted;
    check.bundle = bundle;
    check.storedVersion = defaults.string(completedVersionKey);
    check.storedBuild = defaults.string(completedBuildKey);
    // Stays empty when no path was recorded, and then isReinstall is false. A stored /opt/a
    // against a current /opt/b makes it true.
    check.storedBundlePath = defaults.string(completedBundlePathKey);
    // Only the path tells a reinstall: an update in place keeps the path.
    check.isReinstall = check.keyExists && check.storedBundlePath && *check.storedBundlePath != bundle.path;
    return check;
}

bool FirstLaunchCheck::shouldShowOnboarding() const
{
    // One reason is enough: a finished onboarding at an unchanged path still opens again without
    // the accessibility permission. Version and build take no part, so an update in place opens
    // nothing by itself.
    return !keyExists || isReinstall || !onboardingCompleted || !accessibilityGranted;
}

QStringList FirstLaunchCheck::describe() const
{
    // An absent stored value prints as "none", while an empty current version or build prints as
    // "unknown".
    return {
        QStringLiteral("🔍 First launch check:"),
        QStringLiteral("   hasCompletedOnboarding key exists: ") + yesNo(keyExists),
        QStringLiteral("   Onboarding completed: ") + yesNo(onboardingCompleted),
        QStringLiteral("   Accessibility granted: ") + yesNo(accessibilityGranted),
        QStringLiteral("   Current version: %1 (build %2)")
            .arg(orText(bundle.version, QStringLiteral("unknown")), orText(bundle.build, QStringLiteral("unknown"))),
        QStringLiteral("   Stored version: %1 (build %2)")
            .arg(storedVersion.value_or(QStringLiteral("none")), storedBuild.value_or(QStringLiteral("none"))),
        QStringLiteral("   Current bundle path: ") + bundle.path,
        QStringLiteral("   Stored bundle path: ") + storedBundlePath.value_or(QStringLiteral("none")),
        QStringLiteral("   First launch: ") + yesNo(isFirstLaunch()),
        QStringLiteral("   Reinstall: ") + yesNo(isReinstall),
    };
}

} // namespace cardora
