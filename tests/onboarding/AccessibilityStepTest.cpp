/*
 * Drives the onboarding page that waits for the accessibility permission, with a fixture whose
 * permission the tests switch by hand. Showing the page checks the permission and starts a poll if
 * it is missing; a grant seen by the poll ends the watch and reaches the view model, the title and
 * the log. The number of running polls is kept per process, not per page, so the tests follow it
 * while pages are shown, hidden, replaced and destroyed. Effects that may arrive through the event
 * loop are awaited with a time limit, the others are compared at once.
 */
#include "StepFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "base/LinuxTexts.h"
#include "controls/InstructionSteps.h"
#include "controls/PrimaryButton.h"
#include "controls/Symbols.h"
#include "onboarding/AccessibilityStep.h"

#include <QTest>
#include <QTimer>

using namespace cardora;
using namespace cardora::test;

class AccessibilityStepTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheStateOfThePermission_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("explanation");
        QTest::newRow("X11 session") << true << "checkmark.circle.fill" << "Permission Granted!"
                                     << "You're all set! Cardora can now capture text from any app.";
        QTest::newRow("no X11 session") << false << "hand.raised.circle.fill" << texts::onboardingAccessibilityTitle
                                        << texts::onboardingAccessibilityExplanation;
    }
    void showsTheStateOfThePermission()
    {
        QFETCH(bool, trusted);
        QFETCH(QString, symbol);
        QFETCH(QString, title);
        QFETCH(QString, explanation);
        StepFixture f(trusted);
        AccessibilityStep page(*f.viewModel, f.accessibility, [] {});
        // The page has to be shown before the checks below: a child widget reports itself visible
        // only when its parents are shown too.
        page.show();
        QCOMPARE(f.viewModel->accessibilityGranted(), trusted);
        // The children are looked up by object name, so these names have to change together with
        // the page's.
        QCOMPARE(page.findChild<SymbolLabel*>(QStringLiteral("statusSymbol"))->symbol(), symbol);
        QCOMPARE(StepFixture::labelText(&page, QStringLiteral("title")), title);
        QCOMPARE(StepFixture::labelText(&page, QStringLiteral("explanation")), explanation);

        auto* instructions = page.findChild<InstructionSteps*>();
        auto* button = page.findChild<PrimaryButton*>(QStringLiteral("openSystemSettingsButton"));
        auto* ready = page.findChild<QWidget*>(QStringLiteral("readyRow"));
        QCOMPARE(instructions->isVisible(), !trusted);
        QCOMPARE(button->isVisible(), !trusted);
        QCOMPARE(button->text(), QStringLiteral("Open System Settings"));
        QCOMPARE(instructions->steps(), texts::onboardingAccessibilityInstructions);
        QCOMPARE(ready->isVisible(), trusted);
        QCOMPARE(StepFixture::labelText(&page, QStringLiteral("readyText")), QStringLiteral("Ready to continue"));
        // Trusted at once: nothing to watch.
        QCOMPARE(page.isMonitoring(), !trusted);
        // The count covers all pages in the process, so a poll left over from an earlier test
        // would show up here as one too many.
        QCOMPARE(AccessibilityStep::runningPolls(), trusted ? 0 : 1);
    }

    void pollNoticesTheGrantOnce()
    {
        StepFixture f(false);
        AccessibilityStep page(*f.viewModel, f.accessibility, [] {});
        page.show();
        QVERIFY(page.isMonitoring());
        auto* timer = page.findChild<QTimer*>(QStringLiteral("accessibilityPoll"));
        QVERIFY(timer && timer->isActive());
        // The interval is only compared; the test calls pollOnce() itself instead of waiting a
        // second for each tick.
        QCOMPARE(timer->interval(), 1000);

        page.pollOnce();
        // A poll that finds the permission still missing must leave the watch running.
        QVERIFY(page.isMonitoring());

        f.accessibility.trusted = true;
        page.pollOnce();
        // The watch ends within the call, while the view model may learn of the grant later, which
        // is why the next check but one waits.
        QVERIFY(!page.isMonitoring());
        QVERIFY(!timer->isActive());
        QTRY_VERIFY_WITH_TIMEOUT(f.viewModel->accessibilityGranted(), waitLimitMs);
        QCOMPARE(StepFixture::labelText(&page, QStringLiteral("title")), QStringLiteral("Permission Granted!"));
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("readyRow"))->isVisible());
        // A further poll after the grant must not report it again. Events are processed before
        // counting, so that a second message still in the queue would be seen.
        page.pollOnce();
        QCoreApplication::processEvents();
        QCOMPARE(f.log.count(QStringLiteral("✅ Accessibility permission granted during onboarding")), 1);
        QCOMPARE(AccessibilityStep::runningPolls(), 0);
    }

    // Coming back to the step never adds a poll, and a page that goes takes
    // its poll along.
    void atMostOnePollPerOnboarding()
    {
        // Both pages of the first part share this view model, and with it one poll: the page shown
        // last takes it over.
        StepFixture f(false);
        auto first = std::make_unique<AccessibilityStep>(*f.viewModel, f.accessibility, [] {});
        first->show();
        QCOMPARE(AccessibilityStep::runningPolls(), 1);

        // The next visit's page comes while the old one is still leaving.
        auto second = std::make_unique<AccessibilityStep>(*f.viewModel, f.accessibility, [] {});
        second->show();
        QCOMPARE(AccessibilityStep::runningPolls(), 1);
        QVERIFY(second->isMonitoring());
        QVERIFY(!first->isMonitoring());
        // The first page no longer holds the poll, so its destruction must not stop the one that
        // the second page runs.
        first.reset();
        QCOMPARE(AccessibilityStep::runningPolls(), 1);

        // Another onboarding (another view model) has its own.
        StepFixture other(false);
        // The count rises to 2 because the limit of one poll holds for each view model, not for
        // the process.
        AccessibilityStep elsewhere(*other.viewModel, other.accessibility, [] {});
        elsewhere.show();
        QCOMPARE(AccessibilityStep::runningPolls(), 2);
        elsewhere.hide();
        QCOMPARE(AccessibilityStep::runningPolls(), 1);

        // The window closes: the watch ends; showing it again checks anew.
        second->hide();
        QCOMPARE(AccessibilityStep::runningPolls(), 0);
        // Noted before showing again, so that the comparison proves exactly one new query for this
        // show.
        const int asked = f.accessibility.trustQueries;
        second->show();
        QCOMPARE(f.accessibility.trustQueries, asked + 1);
        QCOMPARE(AccessibilityStep::runningPolls(), 1);
        // The page is destroyed while still shown and polling, with no hide() before it.
        second.reset();
        QCOMPARE(AccessibilityStep::runningPolls(), 0);
    }

    void withdrawnPermissionShowsAsMissing()
    {
        StepFixture f(false);
        // Puts an outdated grant into the view model while the system denies it; showing the page
        // has to overwrite the old value, not trust it.
        f.viewModel->setAccessibilityGranted(true);
        AccessibilityStep page(*f.viewModel, f.accessibility, [] {});
        page.show();
        QVERIFY(!f.viewModel->accessibilityGranted());
        QCOMPARE(StepFixture::labelText(&page, QStringLiteral("title")), texts::onboardingAccessibilityTitle);
        QVERIFY(page.isMonitoring());
    }

    // The page is destroyed straight after the poll that saw the grant, before the event loop has
    // run. The news must therefore reach the view model without needing the page, and still be
    // logged exactly once.
    void grantSeenByAPageThatIsGoneStillCounts()
    {
        StepFixture f(false);
        auto page = std::make_unique<AccessibilityStep>(*f.viewModel, f.accessibility, [] {});
        page->show();
        f.accessibility.trusted = true;
        page->pollOnce();
        page.reset();
        QTRY_VERIFY_WITH_TIMEOUT(f.viewModel->accessibilityGranted(), waitLimitMs);
        QCOMPARE(f.log.count(QStringLiteral("✅ Accessibility permission granted during onboarding")), 1);
    }

    void openSystemSettingsAsksTheDesktopThenPrompts()
    {
        StepFixture f(false);
        int opened = 0;
        // Starts at -1 so that a callback that never ran cannot be mistaken for one that ran
        // before the first request, which records 0.
        int requestsWhenOpened = -1;
        AccessibilityStep page(*f.viewModel, f.accessibility, [&] {
            ++opened;
            requestsWhenOpened = f.accessibility.trustRequests;
        });
        page.show();
        QTest::mouseClick(page.findChild<PrimaryButton*>(QStringLiteral("openSystemSettingsButton")), Qt::LeftButton);
        QCOMPARE(opened, 1);
        // The prompt is queued: the settings come first.
        QCOMPARE(requestsWhenOpened, 0);
        // The request comes only once events are processed, so it is waited for; the count of 1
        // also rules out a second prompt at that moment.
        QTRY_COMPARE_WITH_TIMEOUT(f.accessibility.trustRequests, 1, waitLimitMs);
        QVERIFY(f.log.contains(
            QStringLiteral("⚠️ Accessibility permission prompt shown - user needs to log in to an X11 session")));
    }

    // The rows cover a desktop name standing in a colon-separated list, names in another letter
    // case, and the choice between two programs: with both installed KDE gets systemsettings, and
    // systemsettings5 only when it is the sole one. An unknown desktop yields no command even if
    // all the programs are there.
    void desktopSettingsCommand_data()
    {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("command");
        const QStringList everything{"gnome-control-center", "systemsettings", "systemsettings5",
                                     "xfce4-accessibility-settings"};
        QTest::newRow("GNOME") << "GNOME" << everything << QStringList{"gnome-control-center", "universal-access"};
        QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME" << everything
                                        << QStringList{"gnome-control-center", "universal-access"};
        QTest::newRow("KDE Plasma") << "KDE" << everything << QStringList{"systemsettings", "kcm_access"};
        QTest::newRow("Plasma 5 binary only") << "KDE" << QStringList{"systemsettings5"}
                                              << QStringList{"systemsettings5", "kcm_access"};
        QTest::newRow("Xfce") << "XFCE" << everything << QStringList{"xfce4-accessibility-settings"};
        QTest::newRow("letter case") << "xfce" << everything << QStringList{"xfce4-accessibility-settings"};
        // Knowing the desktop is not enough: without its program there is no command, and no other
        // desktop's program is tried.
        QTest::newRow("known desktop, program missing") << "GNOME" << QStringList{} << QStringList{};
        QTest::newRow("unknown desktop") << "LXQt" << everything << QStringList{};
        QTest::newRow("no desktop named") << "" << everything << QStringList{};
    }
    void desktopSettingsCommand()
    {
        QFETCH(QString, desktop);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, command);
        // The lookup of installed programs is passed in, so the result does not depend on the
        // machine running the test. Finding no command gives an empty optional, which the
        // comparison turns into the empty list used in the table.
        const auto found = AccessibilityStep::accessibilitySettingsCommand(
            desktop, [&installed](const QString& program) { return installed.contains(program); });
        QCOMPARE(found.value_or(QStringList{}), command);
    }
};

CARDORA_TEST(AccessibilityStepTest)

#include "AccessibilityStepTest.moc"
