/*
 * Defines the steps and converts them to and from their stored strings. rawValue() is the single
 * source of those strings, and the reverse lookup searches allOnboardingSteps() with it, so a new
 * step belongs in the enum, the switch and the list.
 */
#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace cardora {

// The onboarding's steps in the order they are shown. The raw values are
// stored in the user-defaults store and must not change.
enum class OnboardingStep {
    welcome,
    useCase,
    accessibility,
    ankiConnect,
    account,
    guidedWalkthrough,
    complete,
};

inline QString rawValue(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome: return QStringLiteral("Welcome");
    case OnboardingStep::useCase: return QStringLiteral("Use Case");
    case OnboardingStep::accessibility: return QStringLiteral("Accessibility");
    case OnboardingStep::ankiConnect: return QStringLiteral("Anki Connection");
    case OnboardingStep::account: return QStringLiteral("Account");
    case OnboardingStep::guidedWalkthrough: return QStringLiteral("Guided Walkthrough");
    case OnboardingStep::complete: return QStringLiteral("Complete");
    }
    return {};
}

inline const QList<OnboardingStep>& allOnboardingSteps()
{
    static const QList<OnboardingStep> steps{
        OnboardingStep::welcome, OnboardingStep::useCase,           OnboardingStep::accessibility,
        OnboardingStep::ankiConnect, OnboardingStep::account, OnboardingStep::guidedWalkthrough,
        OnboardingStep::complete,
    };
    return steps;
}

// The match is exact, including case and spaces: "Use Case" gives useCase, "use case" gives
// nullopt. Callers must handle nullopt for unknown text.
inline std::optional<OnboardingStep> onboardingStepFromRawValue(const QString& raw)
{
    for (OnboardingStep step : allOnboardingSteps())
        if (rawValue(step) == raw)
            return step;
    return std::nullopt;
}

inline size_t qHash(OnboardingStep step, size_t seed = 0) noexcept
{
    // The global qualifier is needed: inside the namespace this overload hides Qt's, and an int
    // does not convert to the enum.
    return ::qHash(static_cast<int>(step), seed);
}

} // namespace cardora
