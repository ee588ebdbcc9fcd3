/*
 * Fills the table of pointers and callbacks through which the delegate reaches the rest of the
 * program. The set without services is built first and the full one extends it, so both share the
 * same modal alert and the same way to end. Pointers are set at once, while the updater, the
 * coordinator, the tray item and the settings window are fetched or made when their callback is
 * called. Those callbacks capture the services by reference, so the AppServices object must
 * outlive whoever can still call them.
 */
#include "app/AppEnvironment.h"

#include "account/SupabaseService.h"
#include "app/AppCoordinator.h"
#include "app/AppServices.h"
#include "app/OnboardingSettingsViews.h"
#include "platform/Accessibility.h"
#include "app/SettingsWindowAdapter.h"
#include "base/BuildConfig.h"
#include "base/Log.h"
#include "anki/AnkiConnectService.h"
#include "controls/Symbols.h"
#include "onboarding/AccessibilityStep.h"
#include "onboarding/AccountStep.h"
#include "onboarding/AnkiConnectStep.h"
#include "onboarding/GuidedWalkthroughContainer.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/Alerts.h"
#include "platform/AnalyticsClient.h"
#include "platform/FeedUpdater.h"
#include "platform/MessageBoxAlerts.h"
#include "platform/MessageBoxUpdateDialogs.h"
#include "platform/TrayStatusItem.h"
#include "platform/UserDefaults.h"
#include "settings/DeckConfigViews.h"
#include "settings/SettingsNSPanel.h"
#include "settings/SettingsWindowController.h"

#include <QApplication>
#include <QMessageBox>
#include <QPalette>
#include <QTimer>

namespace cardora {

namespace {

// The onboarding pages that need the app's services.
OnboardingStepFactories onboardingStepFactories(AppServices& services)
{
    // The lambdas run later, when the onboarding asks for a page, and look the services up at that
    // moment. The page comes back as a raw pointer, so its ownership passes to the caller.
    OnboardingStepFactories factories;
    factories.accessibility = [&services](OnboardingViewModel& model) -> QWidget* {
        return new AccessibilityStep(model, *services.platform().accessibility);
    };
    factories.ankiConnect = [&services](OnboardingViewModel& model) -> QWidget* {
        return new AnkiConnectStep(model, *services.anki(), *services.platform().pasteboard, services.defaults());
    };
    factories.account = [&services](OnboardingViewModel& model) -> QWidget* {
        return new AccountStep(model, services.account());
    };
    factories.guidedWalkthrough = [&services](OnboardingViewModel& model, Binding<std::optional<QString>> deck,
                                              Binding<std::optional<DeckConfiguration>> configuration) -> QWidget* {
        return new GuidedWalkthroughContainer(model, std::move(deck), std::move(configuration), services.onboarding());
    };
    return factories;
}

// Does not wait for the answer, which comes through the callback. When no box was made the
// callback runs right here, before the function returns, so a caller that goes on only after the
// dismissal is not left hanging.
void showModalMessageBox(const Alert& alert, std::function<void()> onDismissed)
{
    QMessageBox* box = MessageBoxAlerts::present(alert, Qt::ApplicationModal);
    if (!box) {
        onDismissed();
        return;
    }
    // The result code is ignored, so however the box finishes, the same callback runs. The box is
    // also the context object, which ends the connection when the box is destroyed.
    QObject::connect(box, &QMessageBox::finished, box, [onDismissed = std::move(onDismissed)](int) { onDismissed(); });
}
} // namespace

// The service pointers stay null and the callbacks not set here stay empty; calling an empty
// std::function throws std::bad_function_call, so the delegate must stop after the notice.
AppEnvironment AppEnvironment::withoutServices(SingleInstanceLock& instanceLock)
{
    AppEnvironment environment;
    environment.instanceLock = &instanceLock;
    environment.showModalAlert = showModalMessageBox;
    // The key that answered an alert may still be held by Qt's accessibility
    // bridge: the program ends once it has been handed back.
    environment.terminate = [] {
        // This only arms the exit: terminate() returns first, and the event loop has to keep
        // running for heldKeyMs milliseconds until exit(0) is reached.
        QTimer::singleShot(MessageBoxAlerts::heldKeyMs, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    };
    return environment;
}

AppEnvironment AppEnvironment::system(AppServices& services, SingleInstanceLock& instanceLock)
{
    AppEnvironment environment = withoutServices(instanceLock);
    environment.platform = &services.platform();
    environment.accessibility = environment.platform->accessibility.get();
    environment.defaults = &services.defaults();
    environment.alerts = environment.platform->alerts.get();
    environment.bundle = BundleInfo::current();
    environment.menuBarIconPath = QStringLiteral(":/MenuBarIcon.svg");
    // The ink is read on each call, so an icon asked for after a palette change takes the new text
    // colour.
    environment.symbolImage = [] {
        const QColor ink = QApplication::palette().color(QPalette::WindowText);
        return Symbols::icon(QStringLiteral("sparkle.text.clipboard"), ink);
    };
    environment.makeUpdater = [&services]() -> std::unique_ptr<Updater> {
        auto updater = services.makeUpdater();
        // An updater that is not ready is destroyed on this return, and the caller has to handle
        // the null pointer it gets instead.
        if (!updater->isReady())
            return nullptr;
        return updater;
    };
    // Nothing is started here: the client was made together with the account, and this only logs
    // its state. A missing client and a disabled one give the same line.
    environment.setUpAnalytics = [&services] {
        const AnalyticsClient* analytics = services.account().analyticsClient();
        logLine(analytics && analytics->isEnabled() ? QStringLiteral("📊 Analytics initialized")
                                      : QStringLiteral("📊 Analytics off: no key or host configured"));
    };
    environment.coordinator = [&services]() -> CoordinatorActions* { return &services.coordinator(); };
    environment.makeStatusItem = [] { return std::make_unique<TrayStatusItem>(); };
    environment.makeSettingsWindow = [&services]() -> std::unique_ptr<SettingsWindowControl> {
        // The deck editor, the example-card picker and the onboarding live in
        // the window.
        SettingsEmbeddedViews views;
        // The views must be complete before the controller is made, since they are moved into it;
        // one added to this local afterwards would not reach the window.
        addDeckConfigViews(views, services.onboarding(), services.preferences(), *services.anki());
        const OnboardingSettingsViews onboarding(onboardingStepFactories(services), &services.settingsPresenter());
        onboarding.addTo(views);
        auto controller = std::make_unique<SettingsWindowController>(
            services.account(), services.preferences(), services.onboarding(), std::move(views), services.anki(),
            *services.platform().pasteboard, *services.platform().urlOpener);
        controller->window()->setWindowActivation(services.platform().activation);
        const BundleInfo bundle = BundleInfo::current();
        OnboardingViewModel::Services onboardingServices;
        onboardingServices.accessibility = services.platform().accessibility.get();
        onboardingServices.account = &services.account();
        onboardingServices.anki = services.anki();
        // BundleInfo marks an unknown value with an empty string, the onboarding with an absent
        // optional: "" becomes nullopt, "1.2" is kept.
        onboardingServices.bundle = {bundle.version.isEmpty() ? std::nullopt : std::optional(bundle.version),
                                     bundle.build.isEmpty() ? std::nullopt : std::optional(bundle.build), bundle.path};
        // Needs the finished controller, so it follows the construction, and it must precede the
        // return, which moves the controller into the adapter and leaves this pointer null.
        onboarding.createViewModel(*controller, services.defaults(), services.onboarding(),
                                   std::move(onboardingServices));
        return std::make_unique<SettingsWindowAdapter>(std::move(controller));
    };
    environment.warmUp = [&services] { services.warmUp(); };
    return environment;
}

} // namespace cardora
