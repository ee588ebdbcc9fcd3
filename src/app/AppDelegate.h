#pragma once

#include "app/AppEnvironment.h"
#include "app/CardoraUpdaterDelegate.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QMenu;

namespace cardora {

class CoordinatorActions;
class SettingsWindowControl;
class StatusItem;
class Updater;

// The application's owner: runs the launch sequence, keeps the tray item and
// its menu, presents the settings window for every caller and cleans up on quit.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static inline const QString alreadyRunningTitle = QStringLiteral("Cardora Already Running");
    static inline const QString alreadyRunningText =
        QStringLiteral("Another instance of Cardora is already running. Please quit the existing instance first.");
    static inline const QString alreadyRunningButton = QStringLiteral("Quit This Instance");
    static inline const QString updateCheckFailedTitle = QStringLiteral("Update Check Failed");
    static inline const QString updaterNotReadyText =
        QStringLiteral("Update checker is not ready. Please try again in a moment.");
    static inline const QString updaterCannotCheckText =
        QStringLiteral("Unable to check for updates. Please try again later.");
    static inline const QString launchedLine = QStringLiteral("✅ Cardora launched successfully");

    explicit AppDelegate(AppEnvironment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching();
    void applicationWillTerminate();

    // category: a settingsPage title, or none.
    void presentSettings(const std::optional<QString>& category, bool onboardingMode);
    void cleanup();

    // Menu actions.
    void createCardClicked();
    void settingsClicked();
    void cardTypesClicked();
    void quizletImportClicked();
    void mainFeaturesClicked();
    void feedbackClicked();
    void accountClicked();
    void connectToAnkiClicked();
    void aboutClicked();
    void showOnboarding();
    void checkForUpdates();
    void quitClicked();
    // SIGTERM, SIGINT or SIGHUP: the same quit as the tray's.
    void quitOnSignal(int signalNumber);

    // Shown on a later turn of the event loop.
    void showUpdateErrorAlert(const QString& message);

    StatusItem* statusItem() const { return m_statusItem.get(); }
    QMenu* menu() const { return m_menu.get(); }
    CoordinatorActions* appCoordinator() const { return m_appCoordinator; }
    SettingsWindowControl* settingsWindowController() const { return m_settingsWindowController.get(); }
    Updater* updaterController() const { return m_updaterController.get(); }
    CardoraUpdaterDelegate* updaterDelegate() const { return m_updaterDelegate.get(); }

private:
    bool isAnotherInstanceRunning();
    void requestAccessibilityAtLaunch();
    void checkFirstLaunch();
    void setupMenuBar();
    void openSettingsFromMenu(const QString& item, const QString& category);
    // The one quit road of the tray's Quit and the quit signals.
    void quit();

    AppEnvironment m_environment;
    // Declared in the order the launch fills them.
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<QMenu> m_menu;
    CoordinatorActions* m_appCoordinator = nullptr;
    std::unique_ptr<SettingsWindowControl> m_settingsWindowController;
    // The delegate outlives the updater that reports to it.
    std::unique_ptr<CardoraUpdaterDelegate> m_updaterDelegate;
    std::unique_ptr<Updater> m_updaterController;
    bool m_quitting = false;
};

} // namespace cardora
