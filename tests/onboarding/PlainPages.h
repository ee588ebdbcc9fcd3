#pragma once

#include "onboarding/OnboardingStepFactories.h"

#include <QWidget>

namespace cardora::test {

// Every page the app supplies, as an empty widget named after its step, for
// tests about the container and its footer rather than the pages.
inline OnboardingStepFactories plainPages()
{
    const auto named = [](const char* name) {
        return [name](OnboardingViewModel&) {
            auto* widget = new QWidget;
            widget->setObjectName(QString::fromLatin1(name));
            return widget;
        };
    };
    OnboardingStepFactories factories{named("accessibilityPage"), named("ankiPage"), named("accountPage"), {}};
    factories.guidedWalkthrough = [](OnboardingViewModel&, Binding<std::optional<QString>>,
                                     Binding<std::optional<DeckConfiguration>>) {
        auto* widget = new QWidget;
        widget->setObjectName(QStringLiteral("walkthroughPage"));
        return widget;
    };
    return factories;
}

} // namespace cardora::test
