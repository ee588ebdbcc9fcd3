#pragma once

#include "onboarding/OnboardingStepFactories.h"
#include "onboarding/OnboardingViewModel.h"

#include <QPointer>

#include <memory>

namespace cardora {

class OnboardingState;
class SettingsPresenter;
class UserDefaults;
struct SettingsEmbeddedViews;

// The onboarding as the settings window hosts it. The window's factories
// are filled before the window controller exists; the view model is made
// right after, as the controller's child, so it lives exactly as long as
// the window and every page of the window reads the same one.
class OnboardingSettingsViews {
public:
    // factories: the pages that need the app's services; presenter: the
    // hand-over to the deck list (may be none).
    OnboardingSettingsViews(OnboardingStepFactories factories, SettingsPresenter* presenter);

    // The onboarding page, its reset and the tour bubble over the deck list.
    void addTo(SettingsEmbeddedViews& views) const;
    // The view model, owned by owner (the settings window controller).
    OnboardingViewModel& createViewModel(QObject& owner, UserDefaults& defaults, OnboardingState& state,
                                         OnboardingViewModel::Services services) const;
    OnboardingViewModel* viewModel() const { return m_shared->model; }

private:
    struct Shared {
        QPointer<OnboardingViewModel> model;
        OnboardingStepFactories factories;
        SettingsPresenter* presenter = nullptr;
    };
    std::shared_ptr<Shared> m_shared;
};

} // namespace cardora
