#pragma once

namespace cardora {

class AnkiConnectService;
class OnboardingState;
class PreferencesManager;
struct SettingsEmbeddedViews;

// The deck configuration editor and the example-card picker, as the
// settings window hosts them. The references must outlive every view made.
void addDeckConfigViews(SettingsEmbeddedViews& views, OnboardingState& onboarding, PreferencesManager& preferences,
                        AnkiConnectService& anki);

} // namespace cardora
