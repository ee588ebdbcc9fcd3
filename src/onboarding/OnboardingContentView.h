#pragma once

#include "onboarding/OnboardingStep.h"
#include "onboarding/OnboardingStepFactories.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace cardora {

class OnboardingFooter;
class OnboardingViewModel;
class SettingsPresenter;

// The onboarding page of the settings window: the current step's page in a
// scrolling area, and the footer below it. A step change replaces the page
// as a whole; no page moves the onboarding on by itself.
class OnboardingContentView : public QWidget {
    Q_OBJECT
public:
    struct Host {
        std::function<void()> onClose;    // the page gives way (completed or skipped)
        std::function<void()> onComplete; // completed; onClose follows
        Binding<std::optional<QString>> selectedDeckForConfig;
        Binding<std::optional<DeckConfiguration>> deckConfiguration;
    };

    // factories make the pages that need the app's services; presenter (may
    // be none) opens the deck list at the walkthrough's hand-over.
    OnboardingContentView(OnboardingViewModel& viewModel, OnboardingStepFactories factories,
                          SettingsPresenter* presenter, Host host, QWidget* parent = nullptr);

    // Saves the progress, then the host's close action.
    void saveAndClose();

    OnboardingViewModel& viewModel() const { return *m_viewModel; }
    OnboardingFooter* footer() const { return m_footer; }
    QWidget* page() const { return m_page; }
    OnboardingStep pageStep() const { return m_pageStep; }

private:
    void showStep();
    QWidget* makePage(OnboardingStep step);

    OnboardingViewModel* m_viewModel;
    OnboardingStepFactories m_factories;
    Host m_host;
    QScrollArea* m_scroll;
    QVBoxLayout* m_pageLayout;
    OnboardingFooter* m_footer;
    QPointer<QWidget> m_page;
    OnboardingStep m_pageStep = OnboardingStep::welcome;
};

} // namespace cardora
