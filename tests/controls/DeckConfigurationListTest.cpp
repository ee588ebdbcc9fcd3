/*
 * Checks the list of decks with their stored configurations by building it in a real window and
 * reading back its labels, visibility and button clicks. The fixture finds widgets through object
 * names that end in the full deck path, and its callback collects the paths handed over on
 * configuring, so a test acts first and then compares the collected list. Rows below a root come
 * into being on expansion, so tests expand from the top down before they look up a deeper deck.
 * Two tests call static helpers for divider insets and prompt previews and need no window.
 */
#include "TestRegistry.h"

#include "controls/DeckConfigNodeView.h"
#include "controls/HierarchicalDeckListView.h"

#include <QAbstractButton>
#include <QFrame>
#include <QLabel>
#include <QTest>

using namespace cardora;

namespace {

using Configurations = HierarchicalDeckListView::Configurations;

struct ListFixture {
    QStringList edited;
    QWidget window;
    // A child of the window, which deletes it; the fixture must not.
    HierarchicalDeckListView* list = nullptr;

    explicit ListFixture(const QStringList& decks, const Configurations& configurations = {})
    {
        // The callback holds the fixture's address, so a fixture has to stay where it was built
        // for as long as its list can call back.
        list = new HierarchicalDeckListView(decks, configurations, [this](const QString& deck) { edited << deck; },
                                            &window);
        // No layout manages the list, so it gets its size by hand along with the window.
        window.resize(700, 600);
        list->resize(700, 600);
        window.show();
    }
    DeckConfigNodeView* node(const QString& fullPath)
    {
        // Gives null for a deck whose view has not been made yet, which one test uses to prove
        // that rows are built late.
        return list->findChild<DeckConfigNodeView*>(QStringLiteral("deckConfigNode:") + fullPath);
    }
    QLabel* line(const QString& fullPath, const QString& name)
    {
        // The label names are the same for all decks, so the search is narrowed to the row of this
        // deck first. The node must exist already: nothing here checks for null.
        return node(fullPath)->findChild<QWidget*>(QStringLiteral("deckConfigRow:") + fullPath)->findChild<QLabel*>(name);
    }
    // Asks whether the label would show along with the window, so a collapsed ancestor counts as
    // hidden too.
    bool shows(const QString& fullPath, const QString& name) { return line(fullPath, name)->isVisibleTo(&window); }
    void configure(const QString& fullPath)
    {
        // The button must have been built, so the levels above the deck have to be expanded first.
        list->findChild<QAbstractButton*>(QStringLiteral("configureButton:") + fullPath)->click();
    }
};

} // namespace

class DeckConfigurationListTest : public QObject {
    Q_OBJECT
private slots:
    void rowTexts_data()
    {
        QTest::addColumn<bool>("configured");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("samples");
        QTest::addColumn<QString>("countText"); // empty: no count line
        QTest::newRow("no configuration") << false << "" << 0 << "";
        QTest::newRow("empty configuration") << true << "" << 0 << "";
        QTest::newRow("three cards") << true << "Be brief" << 3 << "3 sample cards";
        QTest::newRow("one card in the singular") << true << "" << 1 << "1 sample card";
    }
    void rowTexts()
    {
        QFETCH(bool, configured);
        QFETCH(QString, prompt);
        QFETCH(int, samples);
        QFETCH(QString, countText);
        Configurations configurations;
        if (configured)
            configurations.insert(QStringLiteral("Math"), {prompt, samples});
        // Without a configuration the map has no entry for the deck, while an empty one has an
        // entry with no prompt and zero samples. Both must give the same bare row.
        ListFixture f({QStringLiteral("Math")}, configurations);
        QCOMPARE(f.line(QStringLiteral("Math"), QStringLiteral("deckConfigName"))->text(), QStringLiteral("Math"));
        // An empty prompt must hide its label, so the text is compared only when there is one.
        QCOMPARE(f.shows(QStringLiteral("Math"), QStringLiteral("deckConfigPrompt")), !prompt.isEmpty());
        if (!prompt.isEmpty())
            QCOMPARE(f.line(QStringLiteral("Math"), QStringLiteral("deckConfigPrompt"))->text(), prompt);
        QCOMPARE(f.shows(QStringLiteral("Math"), QStringLiteral("deckConfigSampleCount")), !countText.isEmpty());
        if (!countText.isEmpty())
            QCOMPARE(f.line(QStringLiteral("Math"), QStringLiteral("deckConfigSampleCount"))->text(), countText);
        // Configuring has to work for a deck that has no configuration yet, so this runs for all
        // the data rows.
        f.configure(QStringLiteral("Math"));
        QCOMPARE(f.edited, QStringList{QStringLiteral("Math")});
    }

    void configureHandsOverTheFullName()
    {
        ListFixture f({QStringLiteral("Languages::Spanish::Verbs")});
        QCOMPARE(f.list->rootViews().size(), 1);
        // The root starts collapsed, so the view one level down does not exist yet.
        QVERIFY(!f.node(QStringLiteral("Languages::Spanish")));
        // The order matters: the view for Languages::Spanish is made by expanding Languages, and
        // the next line dereferences it.
        f.list->deckTree().front()->setExpanded(true);
        f.node(QStringLiteral("Languages::Spanish"))->node()->setExpanded(true);
        f.configure(QStringLiteral("Languages::Spanish::Verbs"));
        // The intermediate level has its own button.
        f.configure(QStringLiteral("Languages::Spanish"));
        f.configure(QStringLiteral("Languages"));
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(f.edited, (QStringList{QStringLiteral("Languages::Spanish::Verbs"), QStringLiteral("Languages::Spanish"),
                                        QStringLiteral("Languages")}));
        QCOMPARE(f.line(QStringLiteral("Languages::Spanish::Verbs"), QStringLiteral("deckConfigName"))->text(),
                 QStringLiteral("Verbs"));
        // Collapsing hides the rows below and keeps them.
        DeckConfigNodeView* spanish = f.node(QStringLiteral("Languages::Spanish"));
        f.list->deckTree().front()->setExpanded(false);
        QVERIFY(!spanish->isVisibleTo(&f.window));
        f.list->deckTree().front()->setExpanded(true);
        // Comparing pointers proves that the same view came back, not a new one with the same
        // name.
        QCOMPARE(f.node(QStringLiteral("Languages::Spanish")), spanish);
    }

    void dividerInsets()
    {
        QCOMPARE(DeckConfigNodeView::dividerInset(0), 36);
        // The steps are uneven: the first level adds 40 to the root's 36, the second only 20 more.
        QCOMPARE(DeckConfigNodeView::dividerInset(1), 76);
        QCOMPARE(DeckConfigNodeView::dividerInset(2), 96);
    }

    void configurationsFollowWithoutARebuild()
    {
        ListFixture f({QStringLiteral("A::B")}, {{QStringLiteral("Gone"), {QStringLiteral("orphan"), 2}}});
        // Stored under a name that is no row: shown nowhere.
        QVERIFY(f.list->findChildren<QLabel*>().size() > 0);
        // The size check before this loop keeps it from passing on a list without labels.
        for (QLabel* label : f.list->findChildren<QLabel*>())
            QVERIFY(label->text() != QStringLiteral("orphan"));
        f.list->deckTree().front()->setExpanded(true);
        DeckConfigNodeView* row = f.node(QStringLiteral("A::B"));
        // The row pointer was taken before this call, so comparing it afterwards shows that the
        // existing view was updated in place.
        f.list->setDeckConfigurations({{QStringLiteral("A::B"), {QStringLiteral("new prompt"), 2}}});
        QCOMPARE(f.node(QStringLiteral("A::B")), row);
        QCOMPARE(f.line(QStringLiteral("A::B"), QStringLiteral("deckConfigSampleCount"))->text(),
                 QStringLiteral("2 sample cards"));
        QVERIFY(f.list->deckTree().front()->isExpanded());
    }

    void promptShowsTwoLines()
    {
        const QFont font;
        const QString many = QStringLiteral("first line\nsecond line\nthird line\nfourth line");
        const QString preview = DeckConfigNodeView::promptPreview(many, font, 400);
        // One line break means two lines.
        QCOMPARE(preview.count(QLatin1Char('\n')), 1);
        QVERIFY(preview.startsWith(QStringLiteral("first line\nsecond line")));
        QVERIFY(preview.endsWith(QStringLiteral("…")));
        // Two lines are within the limit, so the text comes back unchanged and without an
        // ellipsis.
        QCOMPARE(DeckConfigNodeView::promptPreview(QStringLiteral("one\ntwo"), font, 400), QStringLiteral("one\ntwo"));
        // A long single line is cut after its second wrapped line.
        const QString longLine = QString(QStringLiteral("word ")).repeated(200);
        const QString cut = DeckConfigNodeView::promptPreview(longLine, font, 200);
        QCOMPARE(cut.count(QLatin1Char('\n')), 1);
        QVERIFY(cut.endsWith(QStringLiteral("…")));
        // The section after the break is the second line with its ellipsis, so the ellipsis has to
        // fit within the 200 pixels as well.
        QVERIFY(QFontMetrics(font).horizontalAdvance(cut.section(QLatin1Char('\n'), 1)) <= 200);
        // One paragraph that wraps onto exactly two lines: the label does not
        // wrap, so both lines come with the break written out, and no "…".
        const QString two = QStringLiteral("alpha beta gamma delta epsilon zeta");
        // Four pixels of slack let the first four words fit, but leave no room for "epsilon", so
        // the wrap must fall after "delta".
        const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("alpha beta gamma delta")) + 4;
        const QString wrapped = DeckConfigNodeView::promptPreview(two, font, width);
        QCOMPARE(wrapped, QStringLiteral("alpha beta gamma delta\nepsilon zeta"));
    }
};

// The class with Q_OBJECT is defined in a source file, so the generated moc code has to be
// included below it.
CARDORA_TEST(DeckConfigurationListTest)
#include "DeckConfigurationListTest.moc"
