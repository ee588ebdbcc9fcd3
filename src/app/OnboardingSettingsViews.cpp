/*
 * Bridges a gap in construction order: addTo hands out factories before the view model exists, and
 * createViewModel fills it in later. Both sides meet in one Shared block, which the factories keep
 * alive through their own shared_ptr even after this object is gone.
 */
#include "app/OnboardingSettingsViews.h"

#include "onboarding/OnboardingContentView.h"
#include "settings/SettingsEmbeddedViews.h"

namespace cardora {

OnboardingSettingsViews::OnboardingSettingsViews(OnboardingStepFactories factories, SettingsPresenter* presenter)
    : m_shared(std::make_shared<Shared>())
{
    Q_ASSERT(factories.complete()); // every onboarding page comes from the app
    m_shared->factories = std::move(factories);
    m_shared->presenter = presenter;
}

void OnboardingSettingsViews::addTo(SettingsEmbeddedViews& views) const
{
    const std::shared_ptr<Shared> shared = m_shared;
    views.makeOnboardingPage = [shared](const OnboardingPageRequest& request) -> QWidget* {
        if (!shared->model)
            return new QWidget; // the window asked before its controller was complete
        return new OnboardingContentView(*shared->model, shared->factories, shared->presenter,
                                         {request.onClose, request.onComplete, request.selectedDeckForConfig,
                                          request.deckConfiguration});
    };
    // Does nothing while there is no model, either because none was made yet or because its owner
    // has deleted it.
    views.resetOnboarding = [shared] {
        if (shared->model)
            shared->model->reset();
    };
}

OnboardingViewModel& OnboardingSettingsViews::createViewModel(QObject& owner, UserDefaults& defaults,
                                                              OnboardingState& state,
                                                              OnboardingViewModel::Services services) const
{
    auto* model = new OnboardingViewModel(defaults, state, std::move(services), &owner);
    // Shared keeps only a QPointer: the owner deletes the model, and the pointer then turns null
    // for every factory.
    m_shared->model = model;
    return *model;
}

} // namespace cardora
