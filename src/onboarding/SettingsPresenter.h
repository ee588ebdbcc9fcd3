#pragma once

#include <QString>

#include <optional>

namespace cardora {

// The app's way of bringing the settings window forward on a page. The
// onboarding's hand-over to the guided deck configuration goes through it;
// the app implements it.
class SettingsPresenter {
public:
    static inline const QString deckConfigurationPage = QStringLiteral("Deck Configuration");

    virtual ~SettingsPresenter();

    // False while the app cannot open the window (before its launch finished).
    virtual bool canPresentSettings() const = 0;
    // category: a page title, or none to keep the page shown.
    virtual void presentSettings(const std::optional<QString>& category, bool onboardingMode) = 0;
};

} // namespace cardora
