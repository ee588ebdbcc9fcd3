#pragma once

#include "controls/Binding.h"
#include "model/DeckConfiguration.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace cardora {

class OnboardingViewModel;

// Makes the onboarding pages that need the app's services (the permission
// check, Anki, the account, the capture walkthrough). The app sets all four;
// a missing one is a programming error. Each call makes a new page, owned
// by the container from then on.
struct OnboardingStepFactories {
    using PageFactory = std::function<QWidget*(OnboardingViewModel&)>;
    // The deck the onboarding configures and its configuration, kept by the
    // settings window; the walkthrough hands them on unread.
    using WalkthroughFactory = std::function<QWidget*(OnboardingViewModel&, Binding<std::optional<QString>>,
                                                      Binding<std::optional<DeckConfiguration>>)>;

    PageFactory accessibility;
    PageFactory ankiConnect;
    PageFactory account;
    WalkthroughFactory guidedWalkthrough;

    bool complete() const { return accessibility && ankiConnect && account && guidedWalkthrough; }
};

} // namespace cardora
