/*
 * Builds an AppDelegate on fakes, so that a test can drive a launch and read what it did.
 * environment() hands out pointers to the fixture's members and callbacks that capture the
 * fixture; launch() tries the instance lock, makes the delegate from that environment and runs its
 * launch step. The fakes defined here write into one journal owned by the fixture, and
 * journalFrom() narrows it to one source by prefix. Switches such as trusted or makeUpdater are
 * set before launch() to choose the case.
 */
#pragma once

#include "FakeAlerts.h"

#include "app/AppDelegate.h"
#include "app/CoordinatorActions.h"
#include "app/SettingsWindowControl.h"
#include "app/SingleInstanceLock.h"
#include "platform/Accessibility.h"
#include "platform/Alerts.h"
#include "platform/StatusItem.h"
#include "platform/Updater.h"
#include "platform/UpdaterDelegate.h"
#include "platform/UserDefaults.h"

#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace cardora::test {

// Every fake writes what happened to it into one journal, so a test sees
// the order across all of them.
using Journal = QStringList;

class FakeCoordinator final : public CoordinatorActions {
public:
    explicit FakeCoordinator(Journal& journal) : m_journal(journal) {}
    void handleHotkeyPressed() override { m_journal.append(QStringLiteral("coordinator.handleHotkeyPressed")); }
    void unregisterHotkeyAndHideOverlay() override { m_journal.append(QStringLiteral("coordinator.unregisterHotkeyAndHideOverlay")); }

private:
    // Held by reference, so the journal must outlive the fake.
    Journal& m_journal;
};

class JournalAccessibility final : public Accessibility {
public:
    explicit JournalAccessibility(Journal& journal) : m_journal(journal) {}
    bool trusted = true;
    bool isTrusted() override
    {
        m_journal.append(QStringLiteral("accessibility.isTrusted"));
        return trusted;
    }
    // Asking does not change the answer: a test sets trusted itself to play the user granting the
    // permission.
    bool requestTrust() override
    {
        m_journal.append(QStringLiteral("accessibility.requestTrust"));
        return trusted;
    }
    // Finishes at once with an empty selection and leaves no line in the journal.
    QCoro::Task<FocusedSelection> focusedSelection(RunningApplication) override { co_return FocusedSelection{}; }

private:
    Journal& m_journal;
};

class FakeStatusItem final : public StatusItem {
public:
    explicit FakeStatusItem(Journal& journal) : m_journal(journal) {}
    void setImage(const QIcon&, QSize size) override
    {
        // Only the size is recorded, not the picture: 18 by 18 gives "statusItem.image 18x18".
        m_journal.append(QStringLiteral("statusItem.image %1x%2").arg(size.width()).arg(size.height()));
    }
    void setSymbol(const QIcon&, int pointSize, const QString& description) override
    {
        m_journal.append(QStringLiteral("statusItem.symbol %1 %2").arg(pointSize).arg(description));
    }
    void setTitle(const QString& title) override { m_journal.append(QStringLiteral("statusItem.title ") + title); }
    void setMenu(QMenu* menu) override
    {
        m_menu = menu;
        m_journal.append(QStringLiteral("statusItem.menu"));
    }
    QMenu* menu() const override { return m_menu; }
    void remove() override { m_journal.append(QStringLiteral("statusItem.remove")); }

private:
    Journal& m_journal;
    // The fake does not own the menu. QPointer becomes null when the menu is deleted, so menu()
    // cannot return a dangling pointer.
    QPointer<QMenu> m_menu;
};

class FakeSettingsWindow final : public SettingsWindowControl {
public:
    explicit FakeSettingsWindow(Journal& journal) : m_journal(journal) {}
    void showWindow(bool onboardingMode) override
    {
        m_journal.append(QStringLiteral("settings.show onboarding=%1").arg(onboardingMode ? "true" : "false"));
    }
    void enableOnboardingMode() override { m_journal.append(QStringLiteral("settings.enableOnboardingMode")); }
    void disableOnboardingModeIfNeeded() override { m_journal.append(QStringLiteral("settings.disableOnboardingModeIfNeeded")); }
    void selectCategory(const QString& category) override { m_journal.append(QStringLiteral("settings.select ") + category); }

private:
    Journal& m_journal;
};

class FakeUpdater final : public Updater {
public:
    explicit FakeUpdater(Journal& journal) : m_journal(journal) {}
    bool ready = true;
    bool canCheck = true;
    // Kept as handed over, so a test can call the delegate in the updater's place.
    UpdaterDelegate* delegate = nullptr;

    bool isReady() const override { return ready; }
    bool canCheckForUpdates() const override { return canCheck; }
    void checkForUpdates() override { m_journal.append(QStringLiteral("updater.check")); }
    void setDelegate(UpdaterDelegate* d) override { delegate = d; }

private:
    Journal& m_journal;
};

// An application delegate on fakes. Nothing runs until launch().
struct AppFixture {
    // The order of members matters. Later initialisers use dir and journal, and destruction runs
    // in reverse, so the delegate goes first while the lock, the defaults and the fakes it points
    // to still exist.
    QTemporaryDir dir;
    Journal journal;
    JournalAccessibility accessibility{journal};
    FakeAlerts alerts;
    // The file lives in the temporary directory and the object survives repeated launches, so a
    // second launch() sees what the first one stored.
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir.path() + QStringLiteral("/defaults.ini"));
    FakeCoordinator coordinator{journal};
    // launch() does not reset this pointer, so use it only after the current delegate has asked
    // for its updater.
    FakeUpdater* updater = nullptr;     // owned by the delegate once made
    bool makeUpdater = true;
    bool symbolAvailable = true;
    QString iconPath = QStringLiteral(":/MenuBarIcon.svg");
    QString lockPath = dir.path() + QStringLiteral("/runtime/cardora.lock");
    QList<Alert> modalAlerts;
    std::function<void()> dismissModal;  // dismisses the last modal alert
    std::unique_ptr<SingleInstanceLock> instanceLock;
    std::unique_ptr<AppDelegate> delegate;

    // The result points into this fixture, which must neither move nor go away while a delegate
    // uses it. iconPath and instanceLock are read at the time of the call, so the lock must exist
    // by then; symbolAvailable and makeUpdater are read later, when their callbacks run.
    AppEnvironment environment()
    {
        AppEnvironment e;
        e.accessibility = &accessibility;
        e.defaults = defaults.get();
        e.alerts = &alerts;
        e.bundle = {QStringLiteral("cardora"), QStringLiteral("1.0.0"), QStringLiteral("7"), QStringLiteral("/opt/cardora/cardora")};
        e.instanceLock = instanceLock.get();
        e.menuBarIconPath = iconPath;
        // A null icon stands for a system without the symbol. The pixmap otherwise drawn needs a
        // running QGuiApplication.
        e.symbolImage = [this] {
            if (!symbolAvailable)
                return QIcon();
            QPixmap pixmap(14, 14);
            pixmap.fill(Qt::black);
            return QIcon(pixmap);
        };
        // Does not block as a real modal alert would: it stores the callback and returns, and the
        // test decides when the alert is dismissed. A second alert replaces the callback, while
        // modalAlerts keeps both.
        e.showModalAlert = [this](const Alert& alert, std::function<void()> onDismissed) {
            journal.append(QStringLiteral("modalAlert ") + alert.messageText);
            modalAlerts.append(alert);
            dismissModal = std::move(onDismissed);
        };
        // Only noted, so the code after a terminate request goes on running in the test.
        e.terminate = [this] { journal.append(QStringLiteral("terminate")); };
        e.makeUpdater = [this]() -> std::unique_ptr<Updater> {
            // Written before the check below, so the journal shows the request even when no
            // updater is made.
            journal.append(QStringLiteral("updater.create"));
            if (!makeUpdater)
                return nullptr;
            auto made = std::make_unique<FakeUpdater>(journal);
            updater = made.get();
            return made;
        };
        e.setUpAnalytics = [this] { journal.append(QStringLiteral("analytics.setUp")); };
        e.coordinator = [this]() -> CoordinatorActions* {
            journal.append(QStringLiteral("coordinator.shared"));
            return &coordinator;
        };
        // Making the item writes no line, unlike the settings window; the first entry comes from
        // the first call on it.
        e.makeStatusItem = [this] { return std::make_unique<FakeStatusItem>(journal); };
        e.makeSettingsWindow = [this] {
            journal.append(QStringLiteral("settings.create"));
            return std::make_unique<FakeSettingsWindow>(journal);
        };
        e.warmUp = [this] { journal.append(QStringLiteral("warmUp")); };
        e.onboardingDelayMs = 20;
        return e;
    }

    // Onboarding done at this path with the permission granted: no onboarding.
    void completeOnboarding(const QString& path = QStringLiteral("/opt/cardora/cardora"))
    {
        defaults->set(QStringLiteral("hasCompletedOnboarding"), true);
        // Version 0.9.0 and build 3 are older than the bundle's 1.0.0 and 7, which plays an
        // updated program at the same path. Passing another path plays one that was moved.
        defaults->set(QStringLiteral("onboardingCompletedVersion"), QStringLiteral("0.9.0"));
        defaults->set(QStringLiteral("onboardingCompletedBuild"), QStringLiteral("3"));
        defaults->set(QStringLiteral("onboardingCompletedBundlePath"), path);
    }

    // The lock is tried first, as the program does before it makes anything.
    AppDelegate& launch()
    {
        // On a second launch the old delegate must go first, because it still points to the lock
        // replaced on the next line.
        delegate.reset();
        instanceLock = std::make_unique<SingleInstanceLock>(lockPath);
        // The result is not looked at here, since the delegate receives the lock itself. A test
        // can hold lockPath beforehand to launch with the lock refused.
        instanceLock->tryAcquire();
        delegate = std::make_unique<AppDelegate>(environment());
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // Matching lines keep their order, so "settings." gives the settings window's calls as they
    // happened.
    QStringList journalFrom(const QString& prefix) const
    {
        QStringList lines;
        for (const QString& line : journal) {
            if (line.startsWith(prefix))
                lines.append(line);
        }
        return lines;
    }
};

} // namespace cardora::test
