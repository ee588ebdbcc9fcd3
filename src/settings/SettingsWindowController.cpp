/*
 * Builds the panel, its model and its view once, in the constructor, and afterwards only acts on
 * them. Showing and closing take effect at once, while page choices and the two mode switches pass
 * through later(). The panel sits in a QPointer, which turns null if something else deletes it.
 */
#include "settings/SettingsWindowController.h"

#include "anki/AnkiConnectService.h"
#include "base/Log.h"
#include "controls/Layout.h"
#include "onboarding/AccountFormViewModel.h"
#include "settings/SettingsNSPanel.h"
#include "settings/SettingsView.h"
#include "settings/SettingsViewModel.h"

namespace cardora {

SettingsWindowController::SettingsWindowController(SupabaseService& account, PreferencesManager& preferences,
                                                   OnboardingState& onboardingState, SettingsEmbeddedViews views,
                                                   std::shared_ptr<AnkiConnectService> anki, Pasteboard& pasteboard,
                                                   UrlOpener& urlOpener, QObject* parent)
    : QObject(parent), m_anki(std::move(anki))
{
    // Copied before views is moved into the view below, since a moved-from callback can't be
    // relied on.
    m_resetOnboarding = views.resetOnboarding;
    m_panel = new SettingsNSPanel(preferences);
    // The model receives the client by reference, so anki must not be null. m_anki keeps the
    // client alive until after the destructor body has deleted the model.
    m_model = new SettingsViewModel(account, *m_anki, preferences, onboardingState, pasteboard, urlOpener, m_panel);
    m_panel->restorePosition();
    connect(m_panel, &SettingsNSPanel::moveStored, m_model, &SettingsViewModel::windowMoveStored);
    // The view's close callback holds a guarded pointer, so it does nothing if it runs once the
    // controller is gone.
    QPointer<SettingsWindowController> self(this);
    m_view = new SettingsView(*m_model, std::move(views), [self] {
        if (self)
            self->close();
    });
    layout::column(m_panel, 0)->addWidget(m_view);
    AccountFormViewModel* form = &m_model->accountForm();
    // The panel is the context object, so the connection ends with it.
    connect(form, &AccountFormViewModel::isAuthLoadingChanged, m_panel,
            [panel = m_panel.data(), form] { panel->setUserActionRunning(form->isAuthLoading()); });
}

SettingsWindowController::~SettingsWindowController()
{
    // The view before the model it reads, then the panel with the model.
    if (m_panel) {
        delete m_view;
        delete m_panel.data();
    }
}

void SettingsWindowController::showWindow(bool onboardingMode)
{
    // False leaves the flag as it is; disableOnboardingModeIfNeeded() is what turns hiding back
    // on.
    if (onboardingMode)
        m_panel->setHidesOnDeactivate(false);
    m_panel->show();
    m_panel->raise();
    m_panel->activateWindow();
}

void SettingsWindowController::close()
{
    if (m_panel)
        m_panel->close();
}

// The controller is the context object: Qt drops queued work when it is destroyed, which is why
// the lambdas may capture this.
void SettingsWindowController::later(std::function<void()> work)
{
    // Queued, so the calls keep their order and run after the caller's step.
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void SettingsWindowController::selectCategory(SettingsCategory category)
{
    later([this, category] { m_model->setSelectedCategory(category); });
}

// The title is looked up at once; only the resulting selection is queued.
void SettingsWindowController::selectCategory(const QString& title)
{
    if (const std::optional<SettingsCategory> category = settingsCategoryFromTitle(title))
        selectCategory(*category);
}

void SettingsWindowController::enableOnboardingMode()
{
    later([this] {
        m_model->setIncludeOnboardingCategory(true);
        m_model->setShowOnboardingHints(false);
        m_model->setSelectedCategory(SettingsCategory::onboarding);
        // Tested first because calling an empty std::function throws.
        if (m_resetOnboarding)
            m_resetOnboarding();
        if (!m_panel)
            return;
        // Resized before centring, so the centring works from the new size.
        m_panel->resize(900, 800);
        m_panel->centre();
        logLine(QStringLiteral("🔧 [SettingsWindow] Enabling onboarding mode - configuring window to stay visible"));
        m_panel->setHidesOnDeactivate(false);
    });
}

void SettingsWindowController::disableOnboardingModeIfNeeded()
{
    later([this] {
        m_model->setIncludeOnboardingCategory(false);
        m_model->setShowOnboardingHints(false);
        // Checked inside the queued work, so it sees page choices queued earlier. A user on
        // another page stays there.
        if (m_model->selectedCategory() == SettingsCategory::onboarding)
            m_model->setSelectedCategory(SettingsCategory::deckConfiguration);
        if (!m_panel)
            return;
        logLine(QStringLiteral("🔧 [SettingsWindow] Disabling onboarding mode - restoring normal window behavior"));
        m_panel->setHidesOnDeactivate(true);
    });
}

} // namespace cardora
