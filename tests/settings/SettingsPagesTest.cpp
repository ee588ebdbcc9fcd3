/*
 * Checks the settings pages as a user meets them: a test selects a category on the model, takes
 * the page the view then shows, and reads its widgets back. Widgets are found by object name, so
 * those names are a contract between pages and tests, and a renamed one yields an empty list or a
 * null pointer. Clicks are followed through to the fixture's URL opener and pasteboard, which keep
 * what reached them. Each test function builds its own fixture, so no selection or opened address
 * carries over. The base class makes animations instant and waits for running deck loads after
 * each test.
 */
#include "SettingsTestCase.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "SettingsFixture.h"

#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/NumberBadge.h"
#include "controls/WebLinks.h"
#include "base/BuildConfig.h"
#include "base/LinuxTexts.h"
#include "settings/SettingsCopy.h"

#include <QLabel>
#include <QTest>

using namespace cardora;

namespace {

// Searches the whole subtree, not just direct children. The result follows the object tree, so
// list comparisons also check the order in which labels were added. No match gives an empty list,
// which fails a comparison instead of crashing.
QStringList labelTexts(QWidget* root, const QString& name)
{
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>(name))
        texts << label->text();
    return texts;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. The inherited init() and cleanup() run around every row, not just around
// every function.
class SettingsPagesTest : public cardora::test::SettingsTestCase {
    Q_OBJECT
private slots:
    // Page titles are a text of their own and need not equal the sidebar titles: card types reads
    // "Card Types & Requirements" here but "Card Types" in the sidebar.
    void pageHeaders_data()
    {
        QTest::addColumn<SettingsCategory>("category");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("decks") << SettingsCategory::deckConfiguration << "Deck Configuration"
                               << "Configure AI prompts and sample cards for each deck";
        QTest::newRow("card types")
            << SettingsCategory::cardTypes << "Card Types & Requirements"
            << "Cardora supports multiple card flows. Each group below lists when the card type is available and how "
               "to trigger it.";
        QTest::newRow("features") << SettingsCategory::mainFeatures << "Main Features"
                                  << "Everything you need to capture knowledge in seconds, personalize cards to your "
                                     "decks, and keep studying uninterrupted.";
        QTest::newRow("anki") << SettingsCategory::ankiConnect << "Connect to Anki"
                              << "Install the AnkiConnect add-on so Cardora can create cards directly in your decks.";
    }
    // The page must be fetched after the category is set, because currentPage() follows the
    // selection.
    void pageHeaders()
    {
        QFETCH(SettingsCategory, category);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        test::SettingsFixture f;
        f.model.setSelectedCategory(category);
        QWidget* page = f.view.currentPage();
        // Comparing with a one-item list proves there is exactly one title: a missing or a doubled
        // header both fail.
        QCOMPARE(labelTexts(page, QStringLiteral("pageTitle")), QStringList{title});
        QCOMPARE(labelTexts(page, QStringLiteral("pageSubtitle")), QStringList{subtitle});
    }

    // Reads the page in layers: group titles, group descriptions, the single note and then the
    // card names, each in display order.
    void cardTypesGroupsAndNotes()
    {
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::cardTypes);
        QWidget* page = f.view.currentPage();
        QCOMPARE(labelTexts(page, QStringLiteral("cardTypeGroupTitle")),
                 (QStringList{QStringLiteral("Normal Cards (available in every deck)"),
                              QStringLiteral("Image Occlusion (requires add-on)"),
                              QStringLiteral("Language Cards (require deck language)")}));
        // The first group has no description line.
        QCOMPARE(labelTexts(page, QStringLiteral("cardTypeGroupDescription")),
                 (QStringList{QStringLiteral("Install the \u201cImage Occlusion Enhanced\u201d add-on (code 1374772155) "
                                             "in Anki to enable this card type."),
                              QStringLiteral("Set a language for the deck in Settings \u2192 Deck configuration to "
                                             "unlock Vocabulary and Grammar workflows.")}));
        // The search covers the whole page, so a size of 1 means no other card carries a note. The
        // size is checked first because first() needs a non-empty list.
        const QList<QWidget*> notes = page->findChildren<QWidget*>(QStringLiteral("cardTypeNote"));
        QCOMPARE(notes.size(), 1);
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("cardTypeCard:Vocabulary"))->isAncestorOf(notes.first()));
        QStringList cards;
        // Cards are matched by the prefix of their object name, and section() keeps what follows
        // the first colon: "cardTypeCard:Cloze" gives "Cloze".
        for (QWidget* card : page->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^cardTypeCard:"))))
            cards << card->objectName().section(QLatin1Char(':'), 1);
        QCOMPARE(cards, (QStringList{QStringLiteral("Basic & Basic (reversed)"), QStringLiteral("Cloze"),
                                     QStringLiteral("Image Occlusion"), QStringLiteral("Vocabulary"),
                                     QStringLiteral("Grammar")}));
    }

    // Checks the copy table first without any widget, then the page built for the same category,
    // where the number of cards, their height and their grid are what matter.
    void mainFeaturesSixCards()
    {
        QStringList titles;
        for (const SettingsFeatureCopy& entry : settingscopy::mainFeaturesEntries())
            titles << entry.title;
        QCOMPARE(titles, (QStringList{QStringLiteral("AI Button"), QStringLiteral("Ctrl+Alt+A Shortcut"),
                                      QStringLiteral("Deck Picker"), QStringLiteral("Regenerate & Reverse"),
                                      QStringLiteral("Send to Anki"), QStringLiteral("Card Type Shortcuts")}));
        // Index 2 is the "Deck Picker" entry, as the title list just above has established.
        QCOMPARE(settingscopy::mainFeaturesEntries().at(2).description,
                 QStringLiteral("Choose the deck at the top of the overlay before sending a card. Decks carry their "
                                "own prompts, language settings, and card type preferences."));
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::mainFeatures);
        // Sizes and positions mean nothing until the layout has run, so the view gets a fixed size
        // and is shown before any card is measured.
        f.view.resize(900, 800);
        f.view.show();
        const QList<QWidget*> cards =
            f.view.currentPage()->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^featureCard:")));
        // Also guards the index access below, which needs at least three cards.
        QCOMPARE(cards.size(), 6);
        for (QWidget* card : cards)
            QVERIFY(card->height() >= 170);
        // Two columns: the second card beside the first, the third below it.
        QCOMPARE(cards.at(1)->y(), cards.at(0)->y());
        // x() and y() count from the parent widget, so these comparisons hold only while the cards
        // share one parent.
        QCOMPARE(cards.at(2)->x(), cards.at(0)->x());
    }

    // Covers the path from the button to the URL opener. The view is never shown, since texts and
    // clicks work without a visible window.
    void feedbackOpensTheBoard()
    {
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::feedback);
        QWidget* page = f.view.currentPage();
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("feedbackTitle"))->text(), QStringLiteral("We Want Your Feedback"));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("feedbackNote"))->text(),
                 QStringLiteral("Opens the feedback board in your browser."));
        auto* button = page->findChild<ChromelessButton*>(QStringLiteral("leaveFeedbackButton"));
        QCOMPARE(button->text(), QStringLiteral("Leave Feedback"));
        QCOMPARE(button->symbol(), QStringLiteral("paperplane.fill"));
        // click() runs its connected slots before it returns, so the opened address can be
        // compared on the next line without waiting.
        button->click();
        // Comparing the full list shows that one click opens one address, not merely that the
        // right one is among them.
        QCOMPARE(f.urlOpener.opened, QList<QUrl>{QUrl(weblinks::feedbackBoard)});
    }

    // The six steps are checked by badge, title and a sample description, then the add-on code,
    // then the help links in the order of their table.
    void ankiStepsAndHelpLinks()
    {
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::ankiConnect);
        QWidget* page = f.view.currentPage();
        QStringList badges;
        for (NumberBadge* badge : page->findChildren<NumberBadge*>(QStringLiteral("stepBadge")))
            badges << badge->text();
        QCOMPARE(badges, (QStringList{"1", "2", "3", "4", "5", "6"}));
        QCOMPARE(labelTexts(page, QStringLiteral("stepTitle")),
                 (QStringList{"Open Anki Desktop", "Navigate to Add-ons", "Get Add-ons", "Enter the Code",
                              "Restart Anki", "You're All Set!"}));
        // Index 2 is step 3, "Get Add-ons". The quotation marks and dots belong to the text.
        QCOMPARE(labelTexts(page, QStringLiteral("stepDescription")).at(2),
                 QStringLiteral("Click the \"Get Add-ons...\" button in the Add-ons window."));
        // Only step 4 shows the code.
        const QList<QWidget*> codeRows = page->findChildren<QWidget*>(QStringLiteral("addonCodeRow"));
        // One row on the whole page, and the next check places it inside card 4, so the other
        // steps cannot have one.
        QCOMPARE(codeRows.size(), 1);
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("stepCard:4"))->isAncestorOf(codeRows.first()));
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("addonCode"))->text(), QStringLiteral("2055492159"));

        // The object name is built from the link's label, so changing a label in the table also
        // changes the name looked up here. Clicking in table order fixes the order expected in the
        // opener's list.
        for (const SettingsHelpLink& link : settingscopy::helpLinks())
            page->findChild<QAbstractButton*>(QStringLiteral("helpLink:") + link.label)->click();
        QCOMPARE(f.urlOpener.opened, (QList<QUrl>{QUrl(weblinks::ankiDesktopDownload), QUrl(weblinks::ankiConnectAddonPage),
                                            QUrl(weblinks::productWebsite)}));
        // Ties the code on the page to the link: the add-on page's path must end in the same
        // number as the label above, so one cannot change without the other.
        QCOMPARE(QUrl(weblinks::ankiConnectAddonPage).path(), QStringLiteral("/shared/info/2055492159"));
        QCOMPARE(settingscopy::helpLinks().last().label, QStringLiteral("Visit ") + weblinks::productDomain);
    }

    // The notice is seen on the Anki page itself, not only on the account page.
    void copyPutsTheCodeOnTheClipboard()
    {
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::ankiConnect);
        // isVisible() is true only when the ancestors are visible as well, so the toast check
        // needs a shown window.
        f.view.resize(900, 800);
        f.view.show();
        // Puts a known other text in place first, so the later comparison can only pass if the
        // click replaced it.
        f.pasteboard.setTextFromOutside(QStringLiteral("old"));
        // Set before the click so that it governs the notice this click raises. The checks up to
        // the geometry one never return to the event loop, so the notice cannot time out between
        // them.
        f.model.setSavedMessageDelay(200);
        f.view.currentPage()->findChild<QAbstractButton*>(QStringLiteral("copyCodeButton"))->click();
        QCOMPARE(f.pasteboard.current.text(), QStringLiteral("2055492159"));
        QCOMPARE(f.model.savedMessage(), QStringLiteral("AnkiConnect code copied"));
        QVERIFY(f.model.showingSaved());
        QWidget* toast = f.view.findChild<QWidget*>(QStringLiteral("savedToast"));
        QVERIFY(toast->isVisible());
        QCOMPARE(toast->findChild<QLabel*>(QStringLiteral("savedToastText"))->text(),
                 QStringLiteral("AnkiConnect code copied"));
        // geometry() is in the parent's coordinates, so it can be held against the view's own
        // rectangle only while the toast is a direct child of the view.
        QVERIFY(f.view.rect().contains(toast->geometry()));
        // Unlike the checks before it, this one runs the event loop, which lets the delay pass and
        // the toast hide.
        QTRY_VERIFY_WITH_TIMEOUT(!toast->isVisible(), test::waitLimitMs);
    }

    // Version and build count only as a pair: "2.1" with "45" gives "2.1 (45)", while a lack of
    // either gives plain "1.0", even when the version itself is known.
    void versionText_data()
    {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<std::optional<QString>>("build");
        QTest::addColumn<QString>("text");
        // Qt Test wants each cell in the exact type of its column, so the optionals are written
        // out. A bare literal would arrive as a QString.
        QTest::newRow("both") << std::optional<QString>("2.1") << std::optional<QString>("45") << "2.1 (45)";
        QTest::newRow("no build") << std::optional<QString>("2.1") << std::optional<QString>() << "1.0";
        QTest::newRow("no version") << std::optional<QString>() << std::optional<QString>("45") << "1.0";
    }
    void versionText()
    {
        QFETCH(std::optional<QString>, version);
        QFETCH(std::optional<QString>, build);
        QFETCH(QString, text);
        QCOMPARE(SettingsViewModel::appVersionText(version, build), text);
    }

    void aboutPage()
    {
        test::SettingsFixture f;
        f.model.setSelectedCategory(SettingsCategory::about);
        QWidget* page = f.view.currentPage();
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("appName"))->text(), QStringLiteral("Cardora"));
        // The build has a number of its own (the commit count), not the version again.
        bool isNumber = false;
        // toInt() runs before isNumber is read, because && evaluates its left side first. A build
        // number that is empty or not numeric converts to 0 and fails.
        QVERIFY(BuildConfig::buildNumber().toInt(&isNumber) > 0 && isNumber);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("versionLine"))->text(),
                 QStringLiteral("Version %1 (%2)").arg(BuildConfig::version(), BuildConfig::buildNumber()));
        QCOMPARE(labelTexts(page, QStringLiteral("aboutFeature")),
                 (QStringList{texts::aboutFeatureCapture, "AI-powered question and answer generation",
                              "Support for Basic, Cloze, Vocabulary, and Grammar card types",
                              "Learns from your decks with RAG-enhanced context"}));
        // Just the last credit is fixed here, so credits may be added ahead of it.
        QCOMPARE(labelTexts(page, QStringLiteral("creditLine")).last(), QStringLiteral("Powered by OpenRouter API"));
        auto* website = page->findChild<QAbstractButton*>(QStringLiteral("websiteButton"));
        QCOMPARE(website->text(), weblinks::productDomain);
        website->click();
        QCOMPARE(f.urlOpener.opened, QList<QUrl>{QUrl(weblinks::productWebsite)});
    }

    // Both calls go to the same opener. The single entry shows that the first address was dropped
    // and that the second still got through afterwards.
    void anAddressThatIsNoUrlOpensNothing()
    {
        test::SettingsFixture f;
        f.model.openWebAddress(QStringLiteral("not a url"));
        f.model.openWebAddress(QStringLiteral("https://example.com/a"));
        QCOMPARE(f.urlOpener.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/a"))});
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would not be linked.
CARDORA_TEST(SettingsPagesTest)
#include "SettingsPagesTest.moc"
