#pragma once

#include "settings/SettingsEmbeddedViews.h"

#include <QWidget>

namespace cardora::test {

// Every view the app embeds in the settings window, as an empty widget, for
// tests about the window rather than the views; a test that needs a view of
// its own replaces that factory.
inline SettingsEmbeddedViews plainEmbeddedViews()
{
    SettingsEmbeddedViews views;
    views.makeDeckEditor = [](const DeckEditorRequest&) { return new QWidget; };
    views.makeCardPicker = [](const CardPickerRequest&) { return new QWidget; };
    views.makeOnboardingPage = [](const OnboardingPageRequest&) { return new QWidget; };
    views.resetOnboarding = [] {};
    return views;
}

} // namespace cardora::test
