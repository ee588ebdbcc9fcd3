#pragma once

#include "FakeAccessibility.h"
#include "LogCapture.h"
#include "TempEnvironment.h"

#include "controls/Animations.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QWidget>

#include <memory>

namespace cardora::test {

// One onboarding run for a page: a store in a temporary folder, a tour
// state of its own and a view model on a fake permission check. The view
// model asks neither Anki nor the account.
struct StepFixture {
    TempEnvironment env;
    LogCapture log;
    FakeAccessibility accessibility;
    std::unique_ptr<UserDefaults> defaults;
    OnboardingState state;
    std::unique_ptr<OnboardingViewModel> viewModel;
    bool wasInstant = Animations::instant();

    explicit StepFixture(bool trusted = true, OnboardingViewModel::Services services = {})
    {
        Animations::setInstant(true);
        accessibility.trusted = trusted;
        defaults = std::make_unique<UserDefaults>(env.root() + QStringLiteral("/defaults.ini"));
        services.accessibility = &accessibility;
        viewModel = std::make_unique<OnboardingViewModel>(*defaults, state, services);
    }

    ~StepFixture() { Animations::setInstant(wasInstant); }

    static QString labelText(const QWidget* page, const QString& name)
    {
        const auto* label = page->findChild<QLabel*>(name);
        return label ? label->text() : QStringLiteral("<no label %1>").arg(name);
    }

    // The texts of every visible label of the page, top to bottom as laid out.
    static QStringList visibleTexts(const QWidget* page)
    {
        QStringList texts;
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            if (label->isVisibleTo(page) && !label->text().isEmpty())
                texts << label->text();
        }
        return texts;
    }
};

} // namespace cardora::test
