/*
 * Checks the sidebar against the model in both directions: a click on a row changes the selected
 * category, and a category set on the model changes which row is marked. The first test covers the
 * category functions on their own, and the others use the rows of a real settings view. Rows are
 * reached through the sidebar by category and compared by title, colour and geometry. The
 * onboarding category is special twice over: its row is listed only when the model asks for it,
 * and selecting it swaps the whole layout.
 */
#include "SettingsTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "SettingsFixture.h"

#include "controls/Animations.h"
#include "controls/Theme.h"
#include "settings/SettingsCategory.h"
#include "settings/SettingsSidebar.h"
#include "settings/SidebarItem.h"

#include <QLabel>
#include <QTest>

using namespace cardora;

namespace {

// Keeps the order of the rows, so comparing the result checks which rows exist and where they
// stand.
QStringList titles(const QList<SidebarItem*>& items)
{
    QStringList result;
    for (SidebarItem* item : items)
        result << item->text();
    return result;
}

// The sidebar's rows from top to bottom without onboarding. Tests put "Onboarding" in front for
// the other mode, so the order here matters.
const QStringList kEightTitles{
    QStringLiteral("Deck Configuration"), QStringLiteral("Card Types"), QStringLiteral("Import from Quizlet"),
    QStringLiteral("Main Features"),      QStringLiteral("Feedback"),   QStringLiteral("Account"),
    QStringLiteral("Connect to Anki"),    QStringLiteral("About Cardora"),
};

} // namespace

class SettingsSidebarTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    // The position is the index in allSettingsCategories(), where onboarding takes 0 and the eight
    // regular categories take 1 to 8. A new category needs a row here and a new size in the test.
    void categoriesInOrder_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<SettingsCategory>("category");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::newRow("onboarding") << 0 << SettingsCategory::onboarding << "Onboarding" << "sparkles";
        QTest::newRow("decks") << 1 << SettingsCategory::deckConfiguration << "Deck Configuration"
                               << "square.stack.3d.up.fill";
        QTest::newRow("card types") << 2 << SettingsCategory::cardTypes << "Card Types" << "rectangle.3.group.fill";
        QTest::newRow("quizlet") << 3 << SettingsCategory::quizletImport << "Import from Quizlet"
                                 << "square.and.arrow.down.fill";
        QTest::newRow("features") << 4 << SettingsCategory::mainFeatures << "Main Features"
                                  << "list.bullet.rectangle.fill";
        QTest::newRow("feedback") << 5 << SettingsCategory::feedback << "Feedback"
                                  << "bubble.left.and.bubble.right.fill";
        QTest::newRow("account") << 6 << SettingsCategory::account << "Account" << "person.crop.circle.fill";
        QTest::newRow("anki") << 7 << SettingsCategory::ankiConnect << "Connect to Anki" << "link.circle.fill";
        QTest::newRow("about") << 8 << SettingsCategory::about << "About Cardora" << "info.circle.fill";
    }
    void categoriesInOrder()
    {
        QFETCH(int, position);
        QFETCH(SettingsCategory, category);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QCOMPARE(allSettingsCategories().size(), 9);
        QCOMPARE(allSettingsCategories().at(position), category);
        QCOMPARE(settingsCategoryTitle(category), title);
        QCOMPARE(settingsCategoryIcon(category), icon);
        // The title must lead back to its category, so two categories may not share one.
        QCOMPARE(settingsCategoryFromTitle(title), category);
        // The lookup is exact: "ACCOUNT" and "Account " with a trailing blank find nothing,
        // although "Account" does.
        QVERIFY(!settingsCategoryFromTitle(title.toUpper()));
        QVERIFY(!settingsCategoryFromTitle(title + QLatin1Char(' ')));
    }

    // Every title is drawn whole: a row is as wide as its title needs, and
    // the sidebar grows by the few pixels that takes.
    void everyTitleShowsWhole()
    {
        test::SettingsFixture f;
        // The loop below asks for a row for all nine categories, and the onboarding row is listed
        // only with this on.
        f.model.setIncludeOnboardingCategory(true);
        f.view.resize(900, 800);
        f.view.show();
        // Row widths are final only once the window has been laid out and exposed, so measuring
        // earlier could compare provisional sizes.
        QVERIFY(QTest::qWaitForWindowExposed(&f.view, test::waitLimitMs));
        SettingsSidebar* sidebar = f.view.sidebar();
        // The qualified call is needed because SettingsSidebar has a member named width that hides
        // QWidget::width(). That constant is a lower bound here, not the exact width.
        QVERIFY(sidebar->QWidget::width() >= SettingsSidebar::width);
        for (SettingsCategory category : allSettingsCategories()) {
            SidebarItem* row = sidebar->item(category);
            QVERIFY(row);
            // On failure the message names the row, its actual width and the width it needs.
            QVERIFY2(row->width() >= row->sizeHint().width(),
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(row->text()).arg(row->width()).arg(row->sizeHint().width())));
        }
    }

    // Switches the mode on and off again on one live sidebar, so it checks updating the rows as
    // well as building them.
    void onboardingRowOnlyInOnboardingMode()
    {
        test::SettingsFixture f;
        SettingsSidebar* sidebar = f.view.sidebar();
        QCOMPARE(sidebar->findChild<QLabel*>(QStringLiteral("sidebarHeader"))->text(), QStringLiteral("SETTINGS"));
        QCOMPARE(titles(sidebar->items()), kEightTitles);
        // The pointer is kept to prove later that the row was not rebuilt. The test selects no
        // category itself, so the isSelected() check relies on account already being the selected
        // one.
        SidebarItem* account = sidebar->item(SettingsCategory::account);

        f.model.setIncludeOnboardingCategory(true);
        QCOMPARE(titles(sidebar->items()), QStringList{QStringLiteral("Onboarding")} + kEightTitles);
        QCOMPARE(sidebar->items().first()->category(), SettingsCategory::onboarding);
        // Rows that stay are the same rows, with their state.
        QCOMPARE(sidebar->item(SettingsCategory::account), account);
        QVERIFY(account->isSelected());

        // Leaving onboarding does two things: it takes the row away and moves the selection from
        // account to deck configuration.
        f.model.exitOnboarding();
        QCOMPARE(titles(sidebar->items()), kEightTitles);
        QCOMPARE(f.model.selectedCategory(), SettingsCategory::deckConfiguration);
    }

    // Follows one click from the row to the model, and from there to both rows' colours and the
    // page shown.
    void clickingARowSelectsIt()
    {
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::deckConfiguration);
        f.view.resize(900, 800);
        f.view.show();
        SettingsSidebar* sidebar = f.view.sidebar();
        SidebarItem* decks = sidebar->item(SettingsCategory::deckConfiguration);
        SidebarItem* cardTypes = sidebar->item(SettingsCategory::cardTypes);
        QVERIFY(decks->isSelected());
        QCOMPARE(cardTypes->foregroundColor(), Theme::label());
        // Zero alpha means that an unselected row has no fill at all, whatever its colour values
        // are.
        QCOMPARE(cardTypes->backgroundColor().alpha(), 0);

        // The empty part right of the title takes the click too.
        QTest::mouseClick(cardTypes, Qt::LeftButton, {}, QPoint(cardTypes->width() - 3, cardTypes->height() / 2));
        QCOMPARE(f.model.selectedCategory(), SettingsCategory::cardTypes);
        QVERIFY(cardTypes->isSelected());
        QVERIFY(!decks->isSelected());
        QCOMPARE(cardTypes->foregroundColor(), Theme::blue());
        // Selected rows are filled with the text's blue at 12 percent opacity.
        QCOMPARE(cardTypes->backgroundColor(), Theme::withOpacity(Theme::blue(), 0.12));
        QVERIFY(f.view.currentPage()->objectName() == QStringLiteral("cardTypesPage"));

        // A selection made elsewhere shows at once.
        f.model.setSelectedCategory(SettingsCategory::about);
        QVERIFY(sidebar->item(SettingsCategory::about)->isSelected());
        QVERIFY(!cardTypes->isSelected());
    }

    // Events are sent straight to the rows, so the result does not depend on where the real
    // pointer is.
    void hoverFillsUnselectedRowsOnly()
    {
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::deckConfiguration);
        f.view.resize(900, 800);
        f.view.show();
        SidebarItem* feedback = f.view.sidebar()->item(SettingsCategory::feedback);
        SidebarItem* decks = f.view.sidebar()->item(SettingsCategory::deckConfiguration);
        // The three points are the local, window and global positions. sendEvent() does not take
        // ownership, so this one object on the stack can serve for both rows.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(feedback, &enter);
        QVERIFY(feedback->isHovered());
        QCOMPARE(feedback->backgroundColor(), Theme::withOpacity(Theme::separator(), 0.3));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(feedback, &leave);
        QCOMPARE(feedback->backgroundColor().alpha(), 0);

        // Deck configuration is the selected row, so entering it must leave the selection's blue
        // in place of the grey hover fill.
        QCoreApplication::sendEvent(decks, &enter);
        QCOMPARE(decks->backgroundColor(), Theme::withOpacity(Theme::blue(), 0.12));
    }

    // While the onboarding page is selected the whole window is the
    // onboarding, whatever the sidebar would list.
    void onboardingPageReplacesTheLayout()
    {
        test::SettingsFixture f;
        f.view.resize(900, 800);
        f.view.show();
        f.model.setSelectedCategory(SettingsCategory::onboarding);
        QVERIFY(f.view.onboardingLayout()->isVisible());
        QVERIFY(!f.view.standardLayout()->isVisible());
        // Going back to a regular category restores the standard layout, so the switch works both
        // ways and on the same view.
        f.model.setSelectedCategory(SettingsCategory::feedback);
        QVERIFY(!f.view.onboardingLayout()->isVisible());
        QVERIFY(f.view.standardLayout()->isVisible());
    }
};

CARDORA_TEST(SettingsSidebarTest)
#include "SettingsSidebarTest.moc"
