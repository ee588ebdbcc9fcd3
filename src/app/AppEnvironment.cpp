#include "app/AppEnvironment.h"

#include "account/SupabaseService.h"
#include "ai/AIService.h"
#include "ai/AnalyticsService.h"
#include "model/PreferencesManager.h"
#include "app/AppCoordinator.h"
#include "app/AppSettingsPresenter.h"
#include "app/OnboardingSettingsViews.h"
#include "app/X11FocusReturn.h"
#include "app/SingleInstanceLock.h"
#include "app/SettingsWindowAdapter.h"
#include "base/BuildConfig.h"
#include "base/DetachedTask.h"
#include "base/Log.h"
#include "anki/AnkiConnectService.h"
#include "controls/Symbols.h"
#include "language_cards/MediaCacheService.h"
#include "onboarding/AccessibilityStep.h"
#include "onboarding/AccountStep.h"
#include "onboarding/AnkiConnectStep.h"
#include "onboarding/GuidedWalkthroughContainer.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/Accessibility.h"
#include "platform/Alerts.h"
#include "platform/AnalyticsClient.h"
#include "platform/FeedUpdater.h"
#include "platform/MessageBoxAlerts.h"
#include "platform/MessageBoxUpdateDialogs.h"
#include "platform/TrayStatusItem.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11WindowActivation.h"
#include "settings/DeckConfigViews.h"
#include "settings/SettingsNSPanel.h"
#include "settings/SettingsWindowController.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>

namespace cardora {

namespace {

// The onboarding pages that need the app's services.
OnboardingStepFactories onboardingStepFactories()
{
    OnboardingStepFactories factories;
    factories.accessibility = [](OnboardingViewModel& model) -> QWidget* {
        return new AccessibilityStep(model, *AppEnvironment::desktop().accessibility);
    };
    factories.ankiConnect = [](OnboardingViewModel& model) -> QWidget* {
        static const AnkiConnectService anki(BuildConfig::ankiConnectUrl());
        return new AnkiConnectStep(model, anki, *AppEnvironment::desktop().pasteboard, UserDefaults::standard());
    };
    factories.account = [](OnboardingViewModel& model) -> QWidget* {
        return new AccountStep(model, SupabaseService::shared());
    };
    factories.guidedWalkthrough = [](OnboardingViewModel& model, Binding<std::optional<QString>> deck,
                                     Binding<std::optional<DeckConfiguration>> configuration) -> QWidget* {
        return new GuidedWalkthroughContainer(model, std::move(deck), std::move(configuration),
                                              OnboardingState::shared());
    };
    return factories;
}

void showModalMessageBox(const Alert& alert, std::function<void()> onDismissed)
{
    QMessageBox* box = MessageBoxAlerts::present(alert, Qt::ApplicationModal);
    if (!box) {
        onDismissed();
        return;
    }
    QObject::connect(box, &QMessageBox::finished, box, [onDismissed = std::move(onDismissed)](int) { onDismissed(); });
}
} // namespace

Platform& AppEnvironment::desktop()
{
    // Chosen once: X11 under xcb, the dummy set anywhere else.
    static Platform platform = X11Platform::choose();
    return platform;
}

AppEnvironment AppEnvironment::system()
{
    AppEnvironment environment;
    environment.platform = &desktop();
    environment.accessibility = environment.platform->accessibility.get();
    environment.defaults = &UserDefaults::standard();
    environment.alerts = environment.platform->alerts.get();
    environment.bundle = BundleInfo::current();
    environment.instanceLockPath = SingleInstanceLock::defaultPath();
    environment.menuBarIconPath = QStringLiteral(":/MenuBarIcon.svg");
    environment.symbolImage = [] {
        const QColor ink = QApplication::palette().color(QPalette::WindowText);
        return Symbols::icon(QStringLiteral("sparkle.text.clipboard"), ink);
    };
    environment.showModalAlert = showModalMessageBox;
    environment.terminate = [] { QCoreApplication::exit(0); };
    environment.makeUpdater = []() -> std::unique_ptr<Updater> {
        static MessageBoxUpdateDialogs dialogs;
        auto updater = std::make_unique<FeedUpdater>(BuildConfig::updateFeedUrl(), BuildConfig::version(), dialogs);
        if (!updater->isReady())
            return nullptr;
        return updater;
    };
    environment.setUpAnalytics = [] {
        const AnalyticsClient* analytics = SupabaseService::shared().analyticsClient();
        logLine(analytics && analytics->isEnabled() ? QStringLiteral("📊 Analytics initialized")
                                      : QStringLiteral("📊 Analytics off: no key or host configured"));
    };
    environment.coordinator = []() -> CoordinatorActions* {
        static AppCoordinator* coordinator = [] {
            Platform& platform = desktop();
            SupabaseService& account = SupabaseService::shared();
            static AnalyticsService analytics(account, *account.analyticsClient());
            // The editor and the hot key live as long as the process.
            const bool x11 = x11::available();
            AppCoordinator::Dependencies dependencies{
                *platform.accessibility,
                *platform.workspace,
                *platform.pasteboard,
                *platform.syntheticKeys,
                platform.keyboardTaps,
                *platform.alerts,
                *platform.textRecognizer,
                PreferencesManager::shared(),
                account,
                analytics,
                OnboardingState::shared(),
                BuildConfig::ankiConnectUrl(),
                MediaCacheService::shared().cacheDirectory(),
                BuildConfig::strokeDataUrl(),
                {},
                {},
                x11 ? std::make_shared<X11WindowActivation>() : nullptr,
                x11 ? std::make_shared<X11FocusReturn>() : nullptr,
                QCoreApplication::applicationPid(),
                {},
            };
            return new AppCoordinator(std::move(dependencies));
        }();
        return coordinator;
    };
    environment.makeStatusItem = [] { return std::make_unique<TrayStatusItem>(); };
    environment.makeSettingsWindow = []() -> std::unique_ptr<SettingsWindowControl> {
        // The deck editor, the example-card picker and the onboarding live in
        // the window.
        SettingsEmbeddedViews views;
        static AnkiConnectService anki(BuildConfig::ankiConnectUrl());
        addDeckConfigViews(views, OnboardingState::shared(), PreferencesManager::shared(), anki);
        static AppSettingsPresenter presenter;
        const OnboardingSettingsViews onboarding(onboardingStepFactories(), &presenter);
        onboarding.addTo(views);
        auto controller = std::make_unique<SettingsWindowController>(
            SupabaseService::shared(), PreferencesManager::shared(), OnboardingState::shared(), std::move(views),
            BuildConfig::ankiConnectUrl());
        const BundleInfo bundle = BundleInfo::current();
        OnboardingViewModel::Services services;
        services.accessibility = desktop().accessibility.get();
        services.account = &SupabaseService::shared();
        services.ankiConnectUrl = BuildConfig::ankiConnectUrl();
        services.bundle = {bundle.version.isEmpty() ? std::nullopt : std::optional(bundle.version),
                           bundle.build.isEmpty() ? std::nullopt : std::optional(bundle.build), bundle.path};
        onboarding.createViewModel(*controller, UserDefaults::standard(), OnboardingState::shared(),
                                   std::move(services));
        return std::make_unique<SettingsWindowAdapter>(std::move(controller));
    };
    environment.warmUp = [] {
        static AnalyticsService analytics(SupabaseService::shared(), *SupabaseService::shared().analyticsClient());
        static AIService warmUpClient(SupabaseService::shared(), PreferencesManager::shared(), analytics);
        startDetached(warmUpClient.warmUpConnection(BuildConfig::backendUrl()), QStringLiteral("Warm-up"));
    };
    return environment;
}

} // namespace cardora
