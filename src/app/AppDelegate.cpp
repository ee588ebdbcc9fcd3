/*
 * Runs the tray application from launch to quit, reaching the platform through the injected
 * environment. At launch the instance lock is checked first; only the copy that holds it goes on
 * to the updater, analytics, the coordinator, the tray menu and the first-launch check. Menu
 * clicks then go one of three ways: to the coordinator for a card, to one reused settings window,
 * or to the updater. The quit item and signals meet in one guarded quit, which cleans up before it
 * terminates. Cleanup is also called when the application is about to end, so it has to bear
 * running twice, or after a launch that stopped early.
 */
#include "app/AppDelegate.h"

#include "app/CoordinatorActions.h"
#include "app/FirstLaunchCheck.h"
#include "app/SettingsPage.h"
#include "app/SettingsWindowControl.h"
#include "app/SingleInstanceLock.h"
#include "base/LinuxTexts.h"
#include "base/Log.h"
#include "base/UnkeptChanges.h"
#include "platform/Accessibility.h"
#include "platform/Alerts.h"
#include "platform/StatusItem.h"
#include "platform/Updater.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QMenu>
#include <QTimer>

// The tray icon lives in the static library's resources; naming them here
// keeps the linker from dropping them.
static void initAppResources()
{
    // The macro declares a function of the global namespace, so this helper has to stay outside
    // namespace cardora.
    Q_INIT_RESOURCE(cardora);
}

namespace cardora {

namespace {
QString yesNo(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
} // namespace

// Only stores the environment and registers the resources; no window, tray item or service is
// asked for until applicationDidFinishLaunching().
AppDelegate::AppDelegate(AppEnvironment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    initAppResources();
}

// Does not run cleanup(): the hot key and the tray item are given back through quit() or
// applicationWillTerminate(), not by destruction.
AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    logLine(QStringLiteral("🚀 Cardora launching..."));

    // Must come before everything below, so that a second copy adds no tray item and asks for no
    // coordinator. The members set further down stay unset on this path, which is why cleanup()
    // tests them.
    if (isAnotherInstanceRunning()) {
        logLine(QStringLiteral("⚠️ Another instance of Cardora is already running - this instance will quit"));
        Alert alert;
        alert.messageText = alreadyRunningTitle;
        alert.informativeText = alreadyRunningText;
        alert.style = Alert::Style::Warning;
        alert.buttons = {alreadyRunningButton};
        // The callback holds its own copy of the terminate function instead of this, so answering
        // the alert does not depend on the delegate still existing.
        m_environment.showModalAlert(alert, [terminate = m_environment.terminate] { terminate(); });
        return;
    }

    m_updaterDelegate = std::make_unique<CardoraUpdaterDelegate>();
    // May yield nothing, and then checkForUpdates() reports that the updater is not ready. The
    // controller gets a bare pointer to the delegate object, which this class owns and must keep
    // for as long as the controller may call it.
    m_updaterController = m_environment.makeUpdater();
    if (m_updaterController)
        m_updaterController->setDelegate(m_updaterDelegate.get());

    m_environment.setUpAnalytics();

    m_appCoordinator = m_environment.coordinator();

    setupMenuBar();
    requestAccessibilityAtLaunch();
    checkFirstLaunch();
    m_environment.warmUp();

    logLine(launchedLine);
}

void AppDelegate::applicationWillTerminate()
{
    logLine(QStringLiteral("👋 Cardora terminating..."));
    // The last chance for a change whose write failed: the folder may be
    // writable again, and nothing else would write that file this run.
    UnkeptChanges::writeAgain();
    // After a quit from the menu or a signal this is the second run; after a session end that
    // bypassed quit() it is the first.
    cleanup();
}

// Only reads the state of the lock and logs the holder; it neither takes nor releases the lock.
bool AppDelegate::isAnotherInstanceRunning()
{
    // Tried by the owner before it made the services: a refused copy
    // never had any.
    const SingleInstanceLock& lock = *m_environment.instanceLock;
    if (lock.isHeld())
        return false;
    const qint64 holder = lock.holderProcessId();
    QString path;
    // The link names the holder's executable. If the process has ended or the link cannot be read,
    // the target is empty and the log says "unknown"; a holder of 0 skips the lookup and gives
    // "unknown" for both values.
    if (holder > 0)
        path = QFileInfo(QStringLiteral("/proc/%1/exe").arg(holder)).symLinkTarget();
    logLine(QStringLiteral("⚠️ Found 1 other instance(s) of Cardora"));
    // Both values go into one arg() call, which substitutes in a single pass: a path that itself
    // contains "%1" is printed as it is.
    logLine(QStringLiteral("   - PID: %1, Path: %2")
                .arg(holder > 0 ? QString::number(holder) : QStringLiteral("unknown"),
                     path.isEmpty() ? QStringLiteral("unknown") : path));
    return true;
}

void AppDelegate::requestAccessibilityAtLaunch()
{
    // The answer is only logged. Launch goes on without the permission, and checkFirstLaunch()
    // asks for the current state again.
    const bool granted = m_environment.accessibility->requestTrust();
    logLine(granted ? QStringLiteral("✅ Accessibility access granted")
                    : QStringLiteral("⚠️ Accessibility access not granted - prompt requested"));
}

void AppDelegate::checkFirstLaunch()
{
    const FirstLaunchCheck check =
        FirstLaunchCheck::read(*m_environment.defaults, m_environment.accessibility->isTrusted(), m_environment.bundle);
    for (const QString& line : check.describe())
        logLine(line);

    if (!check.shouldShowOnboarding()) {
        logLine(QStringLiteral("✅ Onboarding already completed - skipping"));
        return;
    }
    logLine(QStringLiteral("📖 Showing onboarding (first launch: %1, reinstall: %2, completed: %3, accessibility: %4)")
                .arg(yesNo(check.isFirstLaunch()), yesNo(check.isReinstall), yesNo(check.onboardingCompleted),
                     yesNo(check.accessibilityGranted)));
    // The timer's context object drops the call when the delegate is gone.
    QTimer::singleShot(m_environment.onboardingDelayMs, this, [this] {
        logLine(QStringLiteral("📖 Opening onboarding inside settings window"));
        presentSettings(settingsPage::onboarding, true);
    });
}

// Shows the settings window, making it on the first call and reusing it afterwards, then sets its
// mode and last its page. For example, an account request while the window is in onboarding mode
// shows it, leaves that mode and then selects the account page.
void AppDelegate::presentSettings(const std::optional<QString>& category, bool onboardingMode)
{
    logLine(QStringLiteral("⚙️ presentSettings called (onboarding mode: %1)").arg(yesNo(onboardingMode)));
    if (m_settingsWindowController) {
        logLine(QStringLiteral("♻️ Reusing existing settings window controller"));
    } else {
        m_settingsWindowController = m_environment.makeSettingsWindow();
        logLine(QStringLiteral("🆕 Created settings window controller"));
    }
    SettingsWindowControl& controller = *m_settingsWindowController;
    controller.showWindow(onboardingMode);
    if (onboardingMode) {
        controller.enableOnboardingMode();
        // Entering onboarding mode is enough when no page or the onboarding page itself is asked
        // for; only a different page needs selecting.
        if (!category || *category == settingsPage::onboarding)
            return;
        controller.selectCategory(*category);
    } else {
        controller.disableOnboardingModeIfNeeded();
        // Without a category the window keeps whatever page it has; this function selects none.
        if (!category)
            return;
        controller.selectCategory(*category);
    }
}

void AppDelegate::cleanup()
{
    // Releasing the hot key and hiding the editor wait for the event loop;
    // the tray item goes at once.
    if (m_appCoordinator) {
        // The coordinator pointer is copied into the call, so the coordinator must still exist
        // when the event loop delivers it. With this as the context, the call is dropped if the
        // delegate is destroyed first.
        QMetaObject::invokeMethod(
            this, [coordinator = m_appCoordinator] { coordinator->unregisterHotkeyAndHideOverlay(); },
            Qt::QueuedConnection);
    }
    if (m_statusItem)
        m_statusItem->remove();
    logLine(QStringLiteral("✅ Cleanup complete"));
}

// Picks the tray icon in falling order: the image file if it exists, then the symbol, then a text
// title, so the item is never left without something to show. Then it builds the menu and hands it
// over complete.
void AppDelegate::setupMenuBar()
{
    m_statusItem = m_environment.makeStatusItem();
    if (!m_environment.menuBarIconPath.isEmpty() && QFile::exists(m_environment.menuBarIconPath)) {
        m_statusItem->setImage(QIcon(m_environment.menuBarIconPath), QSize(18, 18));
    } else {
        // The symbol function is optional; an unset one counts as a null icon and leads to the
        // text title.
        const QIcon symbol = m_environment.symbolImage ? m_environment.symbolImage() : QIcon();
        if (!symbol.isNull())
            m_statusItem->setSymbol(symbol, 14, QStringLiteral("Cardora"));
        else
            m_statusItem->setTitle(QStringLiteral("📇"));
    }

    // The delegate keeps ownership of the menu, and the status item receives only a pointer, so
    // the menu must stay alive while the item can open it. Submenus and actions belong to their
    // parent menu.
    m_menu = std::make_unique<QMenu>();
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    // Adds one entry and connects it to a member function of this delegate; an empty key leaves
    // the entry without a shortcut.
    const auto add = [this](QMenu* menu, const QString& title, void (AppDelegate::*action)(),
                            const QKeySequence& key = {}) {
        QAction* item = menu->addAction(title);
        if (!key.isEmpty())
            item->setShortcut(key);
        connect(item, &QAction::triggered, this, action);
        return item;
    };

    add(m_menu.get(), texts::createCardMenuTitle, &AppDelegate::createCardClicked);
    m_menu->addSeparator();
    add(m_menu.get(), QStringLiteral("Login to Account"), &AppDelegate::accountClicked);
    m_menu->addSeparator();
    add(m_menu.get(), QStringLiteral("Import from Quizlet"), &AppDelegate::quizletImportClicked);

    QMenu* settings = m_menu->addMenu(QStringLiteral("Settings..."));
    settings->setObjectName(QStringLiteral("settingsMenu"));
    add(settings, QStringLiteral("Configure AI"), &AppDelegate::settingsClicked, QKeySequence(QStringLiteral("Ctrl+,")));
    add(settings, QStringLiteral("Card Types"), &AppDelegate::cardTypesClicked);
    add(settings, QStringLiteral("Connect to Anki"), &AppDelegate::connectToAnkiClicked);

    QMenu* help = m_menu->addMenu(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    add(help, QStringLiteral("Main Features"), &AppDelegate::mainFeaturesClicked);
    add(help, QStringLiteral("Give Feedback"), &AppDelegate::feedbackClicked);
    add(help, QStringLiteral("About Cardora"), &AppDelegate::aboutClicked);

    m_menu->addSeparator();
    add(m_menu.get(), QStringLiteral("Rerun Onboarding"), &AppDelegate::showOnboarding);
    m_menu->addSeparator();
    add(m_menu.get(), QStringLiteral("Check for Updates..."), &AppDelegate::checkForUpdates);
    m_menu->addSeparator();
    add(m_menu.get(), QStringLiteral("Quit Cardora"), &AppDelegate::quitClicked, QKeySequence(QStringLiteral("Ctrl+Q")));

    m_statusItem->setMenu(m_menu.get());
}

void AppDelegate::createCardClicked()
{
    logLine(QStringLiteral("📝 Create Card clicked from menu"));
    // On the next turn of the event loop, so the menu has closed before the
    // capture looks for the frontmost window.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tested when the call runs, not when it is queued. From here the click follows the
            // same path as a press of the hot key.
            if (m_appCoordinator)
                m_appCoordinator->handleHotkeyPressed();
        },
        Qt::QueuedConnection);
}

// The item text serves the log only; the category decides the page. Passing false also takes a
// window that is still in onboarding mode out of it.
void AppDelegate::openSettingsFromMenu(const QString& item, const QString& category)
{
    logLine(QStringLiteral("⚙️ %1 clicked").arg(item));
    presentSettings(category, false);
}

// Each of these handlers pairs the menu title, repeated by hand for the log, with its page; a
// renamed menu entry needs the same change here.
void AppDelegate::settingsClicked() { openSettingsFromMenu(QStringLiteral("Configure AI"), settingsPage::deckConfiguration); }
void AppDelegate::cardTypesClicked() { openSettingsFromMenu(QStringLiteral("Card Types"), settingsPage::cardTypes); }
void AppDelegate::quizletImportClicked() { openSettingsFromMenu(QStringLiteral("Import from Quizlet"), settingsPage::quizletImport); }
void AppDelegate::mainFeaturesClicked() { openSettingsFromMenu(QStringLiteral("Main Features"), settingsPage::mainFeatures); }
void AppDelegate::feedbackClicked() { openSettingsFromMenu(QStringLiteral("Give Feedback"), settingsPage::feedback); }
void AppDelegate::accountClicked() { openSettingsFromMenu(QStringLiteral("Login to Account"), settingsPage::account); }
void AppDelegate::connectToAnkiClicked() { openSettingsFromMenu(QStringLiteral("Connect to Anki"), settingsPage::ankiConnect); }
void AppDelegate::aboutClicked() { openSettingsFromMenu(QStringLiteral("About Cardora"), settingsPage::about); }

// Goes to presentSettings() directly because openSettingsFromMenu() always asks for the normal
// mode.
void AppDelegate::showOnboarding()
{
    logLine(QStringLiteral("📖 Opening onboarding inside settings window"));
    presentSettings(settingsPage::onboarding, true);
}

void AppDelegate::checkForUpdates()
{
    logLine(QStringLiteral("🔄 Check for Updates clicked"));
    if (!m_updaterController || !m_updaterController->isReady()) {
        logLine(QStringLiteral("⚠️ Updater controller not ready"));
        showUpdateErrorAlert(updaterNotReadyText);
        return;
    }
    // The delegate object is made before the controller, so a controller that passed the test
    // above guarantees that this pointer is set.
    if (m_updaterDelegate->isCheckingForUpdates) {
        logLine(QStringLiteral("⚠️ Update check already in progress - ignoring"));
        return;
    }
    if (m_updaterController->canCheckForUpdates()) {
        logLine(QStringLiteral("🔄 Starting update check..."));
        // Set before the check starts: if the delegate cleared the flag during the call, setting
        // it afterwards would leave it true and later clicks would be ignored.
        m_updaterDelegate->isCheckingForUpdates = true;
        m_updaterController->checkForUpdates();
    } else {
        logLine(QStringLiteral("⚠️ Updater cannot check for updates right now"));
        showUpdateErrorAlert(updaterCannotCheckText);
    }
}

void AppDelegate::showUpdateErrorAlert(const QString& message)
{
    Alerts* alerts = m_environment.alerts;
    // Queued so the menu handler returns before the alert is shown. The message is captured by
    // value because the caller's reference may be gone by then.
    QMetaObject::invokeMethod(
        this,
        [alerts, message] {
            Alert alert;
            alert.messageText = updateCheckFailedTitle;
            alert.informativeText = message;
            alert.style = Alert::Style::Warning;
            alert.buttons = {QStringLiteral("OK")};
            alerts->show(alert);
        },
        Qt::QueuedConnection);
}

void AppDelegate::quitClicked()
{
    logLine(QStringLiteral("👋 Quit clicked"));
    quit();
}

// Logging and string building are not async-signal-safe, so this must be called from ordinary
// code, not from inside a raw signal handler.
void AppDelegate::quitOnSignal(int signalNumber)
{
    logLine(QStringLiteral("👋 Quitting on signal %1").arg(signalNumber));
    quit();
}

void AppDelegate::quit()
{
    // A second request (Quit, then a log-out's SIGTERM) finds the quit under way.
    if (m_quitting)
        return;
    // Set before the cleanup and never reset here, so a request arriving during either step below
    // returns at once.
    m_quitting = true;
    // Comes before terminate(), so the coordinator's hide call is already queued when the end is
    // requested.
    cleanup();
    m_environment.terminate();
}

} // namespace cardora
