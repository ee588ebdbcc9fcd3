#pragma once

#include "settings/SettingsCategory.h"
#include "settings/SettingsEmbeddedViews.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace cardora {

class AnkiConnectService;
class OnboardingState;
class Pasteboard;
class PreferencesManager;
class SettingsNSPanel;
class SettingsView;
class SettingsViewModel;
class SupabaseService;
class UrlOpener;

// Owns the settings window for the life of the app: the panel, the view in
// it and the model they share. Closing only hides the window; the next
// request shows the same one with its state. The mode switches and the page
// choice run on the next turn of the event loop, in the order they were
// asked for, and not at all once the controller is gone.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    // account, preferences, onboardingState, pasteboard and urlOpener must
    // outlive the controller. views: the editor, picker and onboarding pages
    // the app supplies. anki: the app's client, for the deck list and the import.
    SettingsWindowController(SupabaseService& account, PreferencesManager& preferences,
                             OnboardingState& onboardingState, SettingsEmbeddedViews views,
                             std::shared_ptr<AnkiConnectService> anki, Pasteboard& pasteboard, UrlOpener& urlOpener,
                             QObject* parent = nullptr);
    ~SettingsWindowController() override;

    SettingsNSPanel* window() const { return m_panel; }
    SettingsView* view() const { return m_view; }
    SettingsViewModel& viewModel() const { return *m_model; }

    // Shows the window in front and gives it the focus. In onboarding mode
    // it stays up while other applications are active.
    void showWindow(bool onboardingMode);
    void close();

    void selectCategory(SettingsCategory category);
    // By title; a title of no category changes nothing.
    void selectCategory(const QString& title);
    void enableOnboardingMode();
    void disableOnboardingModeIfNeeded();

private:
    void later(std::function<void()> work);

    std::shared_ptr<AnkiConnectService> m_anki;
    std::function<void()> m_resetOnboarding;
    QPointer<SettingsNSPanel> m_panel;
    SettingsViewModel* m_model;
    SettingsView* m_view;
};

} // namespace cardora
