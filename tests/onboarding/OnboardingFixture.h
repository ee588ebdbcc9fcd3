#pragma once

#include "FakeAccessibility.h"

#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace cardora::test {

// A view model over a store of its own, a fresh tour state and scripted
// accessibility; no Anki check unless a test asks for one.
struct OnboardingFixture {
    QTemporaryDir dir;
    QString path = dir.path() + QStringLiteral("/defaults.ini");
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(path);
    OnboardingState state;
    FakeAccessibility accessibility;
    std::unique_ptr<OnboardingViewModel> model;

    static OnboardingViewModel::Bundle bundle()
    {
        return {QStringLiteral("1.4.2"), QStringLiteral("142"), QStringLiteral("/opt/cardora/cardora")};
    }

    OnboardingViewModel& make(OnboardingViewModel::Bundle installed = bundle())
    {
        model.reset();
        OnboardingViewModel::Services services;
        services.accessibility = &accessibility;
        services.bundle = std::move(installed);
        model = std::make_unique<OnboardingViewModel>(*defaults, state, services);
        // The copies of the tour flags arrive a turn later.
        QCoreApplication::processEvents();
        return *model;
    }

    // What another process reading the file would see.
    QVariant stored(const QString& key) const
    {
        QSettings file(path, QSettings::IniFormat);
        return file.value(key);
    }
    bool storedContains(const QString& key) const
    {
        QSettings file(path, QSettings::IniFormat);
        return file.contains(key);
    }
    QStringList storedKeys() const
    {
        QSettings file(path, QSettings::IniFormat);
        QStringList keys = file.allKeys();
        keys.sort();
        return keys;
    }
};

} // namespace cardora::test
