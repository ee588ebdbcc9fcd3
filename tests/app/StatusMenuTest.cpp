/*
 * Launches the app through a fixture and drives its tray menu as a user would, by triggering
 * actions. The fixture and its fakes write what they are asked to do into one journal of strings.
 * Most tests therefore launch, clear the journal, trigger an item and compare what was added.
 * Entries compared at once must come from inside the click; those awaited with a time limit need
 * the event loop to turn first. The last test leaves the fixture out and works on the real tray
 * item.
 */
#include "AppFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "LogCapture.h"

#include "app/SettingsPage.h"
#include "platform/TrayStatusItem.h"

#include <QAction>
#include <QSystemTrayIcon>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
// The menu as text: one row per item, "---" for a separator, submenu items
// indented, a shortcut after a tab.
QStringList describe(const QMenu* menu, const QString& indent = {})
{
    // Rows come out in menu order, each parent straight before its submenu's rows, with two more
    // spaces of indent per level.
    QStringList rows;
    for (const QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            rows.append(indent + QStringLiteral("---"));
            continue;
        }
        QString row = indent + action->text();
        // PortableText spells a shortcut the same on every platform and in every language, so the
        // expected rows can be fixed strings.
        if (!action->shortcut().isEmpty())
            row += QStringLiteral("\t") + action->shortcut().toString(QKeySequence::PortableText);
        rows.append(row);
        if (action->menu())
            rows += describe(action->menu(), indent + QStringLiteral("  "));
    }
    return rows;
}

// Walks the menu along a path such as "Help > Give Feedback": the first pass finds "Help" in the
// top menu and steps into its submenu, the second finds "Give Feedback" there. Texts must match
// exactly, dots included, and of equal texts in one menu the last wins. A part that is not found
// gives null. Each part but the last must name an item with a submenu.
QAction* findItem(const QMenu* menu, const QString& path)
{
    const QStringList parts = path.split(QStringLiteral(" > "));
    const QMenu* current = menu;
    QAction* found = nullptr;
    for (const QString& part : parts) {
        found = nullptr;
        for (QAction* action : current->actions()) {
            if (action->text() == part)
                found = action;
        }
        if (!found)
            return nullptr;
        current = found->menu();
    }
    return found;
}
} // namespace

// QTest runs each private slot as a test. A slot ending in _data is no test itself: it fills the
// table for the slot of the same name, which then runs once per row.
class StatusMenuTest : public QObject {
    Q_OBJECT
private slots:
    void menuHasItsItemsInOrderWithSeparatorsAndSubmenus()
    {
        AppFixture f;
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();
        QVERIFY(delegate.menu());
        // The tray holds this very menu, so the other tests can trigger items through
        // delegate.menu() and still act on what the user sees.
        QCOMPARE(delegate.statusItem()->menu(), delegate.menu());

        // "(Ctrl+Alt+A)" is part of the first item's own text. The action has no shortcut of its
        // own, or describe() would add a tab and the keys, as it does for "Configure AI" and "Quit
        // Cardora".
        const QStringList expected{
            QStringLiteral("Create Card (Ctrl+Alt+A)"),
            QStringLiteral("---"),
            QStringLiteral("Login to Account"),
            QStringLiteral("---"),
            QStringLiteral("Import from Quizlet"),
            QStringLiteral("Settings..."),
            QStringLiteral("  Configure AI\tCtrl+,"),
            QStringLiteral("  Card Types"),
            QStringLiteral("  Connect to Anki"),
            QStringLiteral("Help"),
            QStringLiteral("  Main Features"),
            QStringLiteral("  Give Feedback"),
            QStringLiteral("  About Cardora"),
            QStringLiteral("---"),
            QStringLiteral("Rerun Onboarding"),
            QStringLiteral("---"),
            QStringLiteral("Check for Updates..."),
            QStringLiteral("---"),
            QStringLiteral("Quit Cardora\tCtrl+Q"),
        };
        QCOMPARE(describe(delegate.menu()), expected);
    }

    void settingsItemsOpenTheirPage_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("calls");

        // The calls a normal page item makes after the window is created, in order: show, leave
        // onboarding mode, then select the page. Only the last entry differs between rows.
        const auto normal = [](const QString& page) {
            return QStringList{QStringLiteral("settings.show onboarding=false"),
                               QStringLiteral("settings.disableOnboardingModeIfNeeded"),
                               QStringLiteral("settings.select ") + page};
        };
        QTest::newRow("account") << QStringLiteral("Login to Account") << normal(settingsPage::account);
        QTest::newRow("quizlet") << QStringLiteral("Import from Quizlet") << normal(settingsPage::quizletImport);
        QTest::newRow("configure AI") << QStringLiteral("Settings... > Configure AI") << normal(settingsPage::deckConfiguration);
        QTest::newRow("card types") << QStringLiteral("Settings... > Card Types") << normal(settingsPage::cardTypes);
        QTest::newRow("anki") << QStringLiteral("Settings... > Connect to Anki") << normal(settingsPage::ankiConnect);
        QTest::newRow("features") << QStringLiteral("Help > Main Features") << normal(settingsPage::mainFeatures);
        QTest::newRow("feedback") << QStringLiteral("Help > Give Feedback") << normal(settingsPage::feedback);
        QTest::newRow("about") << QStringLiteral("Help > About Cardora") << normal(settingsPage::about);
        // Onboarding mode picks its own page: no page is selected on top.
        QTest::newRow("rerun onboarding")
            << QStringLiteral("Rerun Onboarding")
            << QStringList{QStringLiteral("settings.show onboarding=true"), QStringLiteral("settings.enableOnboardingMode")};
    }

    void settingsItemsOpenTheirPage()
    {
        QFETCH(QString, item);
        QFETCH(QStringList, calls);

        AppFixture f;
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();
        QAction* action = findItem(delegate.menu(), item);
        QVERIFY(action);
        // Drops what the launch wrote, so the journal holds only what the click causes.
        f.journal.clear();
        action->trigger();
        // Common to all rows, so it is added here and not in the table. It also shows that the
        // settings are created by the click and not by the launch.
        calls.prepend(QStringLiteral("settings.create"));
        QCOMPARE(f.journal, calls);
    }

    void createCardAsksTheCoordinatorOnTheNextTurn()
    {
        AppFixture f;
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();
        f.journal.clear();
        findItem(delegate.menu(), QStringLiteral("Create Card (Ctrl+Alt+A)"))->trigger();
        // Nothing may happen inside the click itself; the call arrives once the event loop runs,
        // which the waiting compare below lets it do.
        QVERIFY(f.journal.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(f.journal, QStringList{QStringLiteral("coordinator.handleHotkeyPressed")}, waitLimitMs);
        // A second click captures again; the menu never hides the editor.
        findItem(delegate.menu(), QStringLiteral("Create Card (Ctrl+Alt+A)"))->trigger();
        // The journal is not cleared between the clicks, so the count goes from 1 to 2.
        QTRY_COMPARE_WITH_TIMEOUT(f.journal.count(QStringLiteral("coordinator.handleHotkeyPressed")), 2, waitLimitMs);
    }

    void quitCleansUpThenTerminates()
    {
        AppFixture f;
        f.completeOnboarding();
        AppDelegate& delegate = f.launch();
        f.journal.clear();
        findItem(delegate.menu(), QStringLiteral("Quit Cardora"))->trigger();
        // Both entries must be there as soon as the click returns, the tray item removed before
        // the app terminates. The extra parentheses keep the comma in the braces from splitting
        // the macro's arguments.
        QCOMPARE(f.journal, (QStringList{QStringLiteral("statusItem.remove"), QStringLiteral("terminate")}));
        QTRY_VERIFY_WITH_TIMEOUT(f.journal.contains(QStringLiteral("coordinator.unregisterHotkeyAndHideOverlay")), waitLimitMs);
    }

    void trayIconFallsBackFromImageToSymbolToText_data()
    {
        QTest::addColumn<QString>("iconPath");
        QTest::addColumn<bool>("symbol");
        QTest::addColumn<QString>("shown");

        // The first row has a symbol available as well, which shows that the image wins over it.
        QTest::newRow("own image") << QStringLiteral(":/MenuBarIcon.svg") << true << QStringLiteral("statusItem.image 18x18");
        QTest::newRow("no image") << QStringLiteral(":/missing.svg") << true << QStringLiteral("statusItem.symbol 14 Cardora");
        QTest::newRow("no image, no symbol") << QStringLiteral(":/missing.svg") << false << QStringLiteral("statusItem.title 📇");
    }

    void trayIconFallsBackFromImageToSymbolToText()
    {
        QFETCH(QString, iconPath);
        QFETCH(bool, symbol);
        QFETCH(QString, shown);

        AppFixture f;
        f.completeOnboarding();
        // Both are set before the launch, because the icon is chosen while the app starts.
        f.iconPath = iconPath;
        f.symbolAvailable = symbol;
        f.launch();
        // value(0) gives an empty string for an empty list, so a missing entry fails the compare
        // and does not crash the test.
        QCOMPARE(f.journalFrom(QStringLiteral("statusItem.")).value(0), shown);
        QCOMPARE(f.journalFrom(QStringLiteral("statusItem.")).size(), 2); // the icon, then the menu
    }

    void trayItemKeepsItsMenuWhereNoTrayRuns()
    {
        // The offscreen platform has no tray, as a bare X session has none.
        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
        // Must exist before the tray item, whose constructor already logs the missing tray.
        LogCapture log;
        TrayStatusItem item;
        QCOMPARE(log.count(QStringLiteral("No system tray found")), 1);
        QMenu menu;
        menu.addAction(QStringLiteral("Quit Cardora"));
        item.setMenu(&menu);
        QCOMPARE(item.menu(), &menu);
        QCOMPARE(item.trayIcon()->contextMenu(), &menu);
        // A system tray icon has no text of its own, so the title has to end up as an icon.
        item.setTitle(QStringLiteral("📇"));
        QVERIFY(!item.trayIcon()->icon().isNull());
        item.remove();
        QVERIFY(!item.trayIcon()->isVisible());
        // Still one: setting the menu or title and removing the item do not repeat the message.
        QCOMPARE(log.count(QStringLiteral("No system tray found")), 1);
    }
};

CARDORA_TEST(StatusMenuTest)
#include "StatusMenuTest.moc"
