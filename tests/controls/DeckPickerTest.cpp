/*
 * Drives the deck picker as a user would: it opens the pop-up, expands levels by their chevrons,
 * clicks rows and then reads the label, the selection and the signals. The fixture looks the
 * pop-up's widgets up by object name on each call, since child rows appear only after their parent
 * is expanded. Expansion is kept between openings of one picker, so the order of clicks within a
 * test matters. Checks that depend on a finished layout poll up to a shared time limit instead of
 * reading sizes at once.
 */
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/ChromelessButton.h"
#include "controls/DeckRowButton.h"
#include "controls/HierarchicalDeckPicker.h"
#include "controls/Symbols.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

using namespace cardora;

namespace {

// A window holding one picker, as the card editor holds it.
struct PickerFixture {
    QWidget window;
    // Owned by the window once the layout has taken it in.
    HierarchicalDeckPicker* picker;

    PickerFixture(const QStringList& decks, const QString& selected)
    {
        auto* layout = new QVBoxLayout(&window);
        // Made without a parent; adding it to the layout makes it a child of the window.
        picker = new HierarchicalDeckPicker(decks, selected);
        layout->addWidget(picker);
        // The stretch takes up the spare height, so the picker stays at the top.
        layout->addStretch(1);
        window.resize(400, 120);
        window.move(100, 100);
        window.show();
    }

    // The click toggles, so call this only while the pop-up is closed; on an open one it would
    // close it.
    QWidget* open()
    {
        picker->click();
        return picker->popover();
    }
    QLabel* label() const { return picker->findChild<QLabel*>(QStringLiteral("deckPickerLabel")); }
    // Null means either that there is no pop-up or that the row has not been made, as for children
    // of a level never expanded.
    DeckRowButton* row(const QString& fullPath) const
    {
        QWidget* popover = picker->popover();
        return popover ? popover->findChild<DeckRowButton*>(QStringLiteral("deckRow:") + fullPath) : nullptr;
    }
    // Also null for a leaf, which has no chevron; tests that click the result must expand the
    // levels above it first.
    ChromelessButton* chevron(const QString& fullPath) const
    {
        QWidget* popover = picker->popover();
        return popover ? popover->findChild<ChromelessButton*>(QStringLiteral("deckExpand:") + fullPath) : nullptr;
    }
    // Treats a missing row and a hidden one alike, so it holds both before the first expansion and
    // after a collapse.
    bool rowShown(const QString& fullPath) const
    {
        DeckRowButton* button = row(fullPath);
        return button && button->isVisible();
    }
    // Hidden rows are counted too, because the search goes by type and not by visibility.
    QStringList markedRows() const
    {
        QStringList marked;
        if (QWidget* popover = picker->popover()) {
            for (DeckRowButton* button : popover->findChildren<DeckRowButton*>()) {
                // Dropping the 8 characters of "deckRow:" leaves the path: "deckRow:A::B" gives
                // "A::B".
                if (button->isSelected())
                    marked << button->objectName().mid(8);
            }
        }
        return marked;
    }
    // Needs an open pop-up, as the pointer is not checked.
    int scrollHeight() const
    {
        return picker->popover()->findChild<QScrollArea*>(QStringLiteral("deckPickerScroll"))->height();
    }
};

// Counts exact matches only, so blended pixels at the edges of letters are left out. The
// comparison adds 1 or 0 for each pixel.
int bluePixels(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == QColor(0x00, 0x7A, 0xFF);
    return count;
}

// Unsorted on purpose of coverage: Languages, Languages::Spanish and A are not listed themselves
// and exist only as levels of longer names.
const QStringList sampleDecks{"Default", "Languages::Spanish::Verbs", "Languages::French", "A::B"};

} // namespace

class DeckPickerTest : public QObject {
    Q_OBJECT
private slots:
    // The marked column expects a row only for roots, since a selected deck below a collapsed
    // level has no row yet.
    void buttonShowsTheShortForm_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("marked");
        QTest::newRow("nothing chosen") << "" << "" << QStringList{};
        QTest::newRow("root deck") << "Default" << "Default" << QStringList{"Default"};
        QTest::newRow("two levels") << "A::B" << "A > B" << QStringList{};
        QTest::newRow("three levels") << "Languages::Spanish::Verbs" << QStringLiteral("\u2026 > Spanish > Verbs")
                                      << QStringList{};
        // The label is made from the selected name alone, so a deck missing from the list still
        // reads properly.
        QTest::newRow("deck Anki no longer lists") << "Gone::Deck" << "Gone > Deck" << QStringList{};
        QTest::newRow("intermediate level") << "Languages" << "Languages" << QStringList{"Languages"};
    }
    void buttonShowsTheShortForm()
    {
        QFETCH(QString, selected);
        QFETCH(QString, label);
        QFETCH(QStringList, marked);
        PickerFixture fixture(sampleDecks, selected);
        QCOMPARE(fixture.label()->text(), label);
        QCOMPARE(fixture.label()->textFormat(), Qt::PlainText);
        QVERIFY(fixture.picker->findChild<SymbolLabel*>(QStringLiteral("deckPickerChevron"))->isVisible());
        // Only roots show while all is collapsed.
        QVERIFY(fixture.open());
        // With A::B selected the result is empty: the root A must not be marked in place of its
        // child.
        QCOMPARE(fixture.markedRows(), marked);
    }

    void longLabelStaysOnOneLineCutAtTheEnd()
    {
        const QString longName = QStringLiteral("A very long deck name that goes on and on well past the width "
                                                "the button allows for its label");
        PickerFixture fixture({longName}, longName);
        QLabel* label = fixture.label();
        // The label is capped at 200 pixels, and without word wrap the rest of the name can only
        // be cut.
        QVERIFY(label->width() <= 200);
        QVERIFY(!label->wordWrap());
        QVERIFY(label->text().endsWith(QStringLiteral("\u2026")));
        // Taking off the ellipsis must leave a true beginning of the name, which rules out a cut
        // in the middle.
        QVERIFY(longName.startsWith(label->text().chopped(1)));
        // Cutting concerns the label only; the display text stays whole.
        QCOMPARE(fixture.picker->displayText(), longName);
        // A short name takes only the room it needs.
        fixture.picker->setSelectedDeck(QStringLiteral("B"));
        QCOMPARE(label->text(), QStringLiteral("B"));
        // The width has to shrink again after the long name, so it must follow the text and not
        // stay at the cap.
        QVERIFY(label->width() < 50);
    }

    void choosingARowWritesItsFullPathAndCloses_data()
    {
        QTest::addColumn<QStringList>("expand");
        QTest::addColumn<QString>("choose");
        QTest::newRow("root") << QStringList{} << "Default";
        QTest::newRow("intermediate level not in the list") << QStringList{} << "Languages";
        // Levels to expand are listed from the top down, because the second chevron exists only
        // after the first click.
        QTest::newRow("leaf two levels down") << QStringList{"Languages", "Languages::Spanish"}
                                              << "Languages::Spanish::Verbs";
        QTest::newRow("the selected row again") << QStringList{"A"} << "A::B";
    }
    void choosingARowWritesItsFullPathAndCloses()
    {
        QFETCH(QStringList, expand);
        QFETCH(QString, choose);
        // A::B is selected from the start so that the last data row can choose the deck that is
        // already selected.
        PickerFixture fixture(sampleDecks, QStringLiteral("A::B"));
        // Two signals are told apart: one reports a choice by click, the other a selection that
        // really differs.
        QSignalSpy chosen(fixture.picker, &HierarchicalDeckPicker::deckChosen);
        QSignalSpy changed(fixture.picker, &HierarchicalDeckPicker::selectedDeckChanged);
        // The state is read while the signal is being delivered, so the picker must have updated
        // it before it emits.
        QList<bool> showing;
        QObject::connect(fixture.picker, &HierarchicalDeckPicker::showingPopoverChanged, fixture.picker,
                         [&fixture, &showing] { showing << fixture.picker->showingPopover(); });
        QVERIFY(fixture.open());
        for (const QString& path : expand)
            QTest::mouseClick(fixture.chevron(path), Qt::LeftButton);
        QVERIFY(fixture.rowShown(choose));
        QTest::mouseClick(fixture.row(choose), Qt::LeftButton);
        QCOMPARE(fixture.picker->selectedDeck(), choose);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().toString(), choose);
        // Choosing A::B again still counts as a choice and closes the pop-up, but changes nothing,
        // hence 0 here.
        QCOMPARE(changed.count(), choose == QStringLiteral("A::B") ? 0 : 1);
        QVERIFY(!fixture.picker->showingPopover());
        // Exactly one opening and one closing, with no repeated notification in between.
        QCOMPARE(showing, (QList<bool>{true, false}));
        QCOMPARE(fixture.label()->text(), HierarchicalDeckPicker::displayPath(choose));
    }

    void chevronOnlyExpandsAndExpansionOutlivesThePopover()
    {
        PickerFixture fixture(sampleDecks, QStringLiteral("Default"));
        QVERIFY(fixture.open());
        // Languages is collapsed at first, so its children are not shown.
        QVERIFY(!fixture.rowShown(QStringLiteral("Languages::French")));
        QCOMPARE(fixture.chevron(QStringLiteral("Languages"))->symbol(), QStringLiteral("chevron.right"));
        QVERIFY(!fixture.chevron(QStringLiteral("Default"))); // a leaf has no chevron

        QTest::mouseClick(fixture.chevron(QStringLiteral("Languages")), Qt::LeftButton);
        // A click on the chevron must neither close the pop-up nor choose the level, unlike a
        // click on the row beside it.
        QVERIFY(fixture.picker->showingPopover());
        QCOMPARE(fixture.picker->selectedDeck(), QStringLiteral("Default"));
        QVERIFY(fixture.rowShown(QStringLiteral("Languages::French")));
        QVERIFY(fixture.rowShown(QStringLiteral("Languages::Spanish")));
        // Expansion goes one level at a time: Spanish shows, but stays collapsed itself.
        QVERIFY(!fixture.rowShown(QStringLiteral("Languages::Spanish::Verbs")));
        QCOMPARE(fixture.chevron(QStringLiteral("Languages"))->symbol(), QStringLiteral("chevron.down"));
        // A child leaf's name stands 16 + 4 further in than its parent's,
        // the blank in place of a chevron taking the chevron's room.
        const auto nameX = [&fixture](const char* path) {
            // Positions are mapped into the pop-up, because rows at different depths may have
            // different parents and their own x values could not be compared.
            return fixture.row(QString::fromLatin1(path))->mapTo(fixture.picker->popover(), QPoint()).x();
        };
        // New rows get their place when the layout runs, so the first comparison polls; the one
        // after it can then read directly.
        QTRY_COMPARE_WITH_TIMEOUT(nameX("Languages::French"), nameX("Languages") + 20, test::waitLimitMs);
        QCOMPARE(nameX("Languages::Spanish"), nameX("Languages") + 20);

        // The button closes the pop-up; reopened, it shows the same expansion.
        fixture.picker->click();
        QVERIFY(!fixture.picker->showingPopover());
        QVERIFY(fixture.open());
        // No chevron was clicked since reopening, so this expansion can only come from state that
        // outlived the pop-up.
        QVERIFY(fixture.rowShown(QStringLiteral("Languages::French")));

        QTest::mouseClick(fixture.chevron(QStringLiteral("Languages")), Qt::LeftButton);
        QVERIFY(!fixture.rowShown(QStringLiteral("Languages::French")));
        QVERIFY(!fixture.picker->deckTree().front()->children().isEmpty());
    }

    void marksFollowTheSelection()
    {
        PickerFixture fixture(sampleDecks, QStringLiteral("A::B"));
        QVERIFY(fixture.open());
        // A::B has no row until A is expanded, so no mark could be found before this click.
        QTest::mouseClick(fixture.chevron(QStringLiteral("A")), Qt::LeftButton);
        QCOMPARE(fixture.markedRows(), QStringList{"A::B"});
        QVERIFY(fixture.row(QStringLiteral("A::B"))->findChild<QWidget*>(QStringLiteral("deckRowCheckmark"))->isVisible());
        // The chosen name is drawn in blue, the others are not.
        QVERIFY(bluePixels(fixture.row(QStringLiteral("A::B"))->findChild<QLabel*>(QStringLiteral("deckRowName"))) > 5);
        // Only the name label is grabbed, so a coloured check mark elsewhere in the row could not
        // affect the count.
        QCOMPARE(bluePixels(fixture.row(QStringLiteral("A"))->findChild<QLabel*>(QStringLiteral("deckRowName"))), 0);
        // The selection is changed while the pop-up is open: the mark has to move between existing
        // rows without a reopening.
        fixture.picker->setSelectedDeck(QStringLiteral("A"));
        QCOMPARE(fixture.markedRows(), QStringList{"A"});
        QVERIFY(!fixture.row(QStringLiteral("A::B"))->findChild<QWidget*>(QStringLiteral("deckRowCheckmark"))->isVisible());
        // Rows made later, on expansion, are marked too.
        fixture.picker->setSelectedDeck(QStringLiteral("Languages::French"));
        // The selection was set before these rows existed, so they must take their mark from it
        // when they are made.
        QTest::mouseClick(fixture.chevron(QStringLiteral("Languages")), Qt::LeftButton);
        QCOMPARE(fixture.markedRows(), QStringList{"Languages::French"});
    }

    void popoverIsAPopupUnderItsButton()
    {
        PickerFixture fixture(sampleDecks, QStringLiteral("Default"));
        QWidget* popover = fixture.open();
        QVERIFY(popover);
        QVERIFY(popover->isWindow());
        QCOMPARE(popover->windowType(), Qt::Popup);
        // A pop-up is a window of its own with geometry in screen coordinates, so the button is
        // mapped to the screen as well.
        const QRect button(fixture.picker->mapToGlobal(QPoint()), fixture.picker->size());
        QVERIFY(popover->geometry().top() > button.bottom());
        // The centre of the button must lie between the left and right edges of the pop-up; exact
        // centring is not required.
        QVERIFY(popover->geometry().left() < button.center().x());
        QVERIFY(popover->geometry().right() > button.center().x());
        auto* header = popover->findChild<QLabel*>(QStringLiteral("deckPickerHeader"));
        QCOMPARE(header->text(), QStringLiteral("Select Deck"));
        QCOMPARE(popover->findChild<QScrollArea*>(QStringLiteral("deckPickerScroll"))->width(), 300);

        // Attached after opening, so the single signal counted below is the one for closing.
        QSignalSpy showing(fixture.picker, &HierarchicalDeckPicker::showingPopoverChanged);
        QTest::keyClick(popover, Qt::Key_Escape);
        QVERIFY(!fixture.picker->showingPopover());
        QCOMPARE(showing.count(), 1);
    }

    void scrollAreaGrowsFrom100To400()
    {
        QStringList decks;
        // Two digits with a leading zero, as in "Deck 07", keep the order by text the same as the
        // order by number.
        for (int i = 0; i < 40; ++i)
            decks << QStringLiteral("Big::Deck %1").arg(i, 2, 10, QLatin1Char('0'));
        decks << QStringLiteral("Small");
        PickerFixture fixture(decks, {});
        QVERIFY(fixture.open());
        // Collapsed, there are just the two roots Big and Small, and the height rests at its lower
        // limit.
        QCOMPARE(fixture.scrollHeight(), 100);
        QTest::mouseClick(fixture.chevron(QStringLiteral("Big")), Qt::LeftButton);
        // Expanded, there are 42 rows, more than the upper limit of 400 holds, so the rest has to
        // scroll.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.scrollHeight(), 400, test::waitLimitMs);
        // The header stands outside the scroll area and adds to its height.
        QVERIFY(fixture.picker->popover()->height() > 400);
        QTest::mouseClick(fixture.chevron(QStringLiteral("Big")), Qt::LeftButton);
        // Collapsing must bring the height back down, so it follows the rows shown and not the
        // tallest state so far.
        QTRY_COMPARE_WITH_TIMEOUT(fixture.scrollHeight(), 100, test::waitLimitMs);
    }

    void emptyListGivesHeaderAndEmptyArea()
    {
        // The selected deck is in no list here, yet the label must still show it.
        PickerFixture fixture({}, QStringLiteral("Default"));
        QWidget* popover = fixture.open();
        QVERIFY(popover);
        QVERIFY(popover->findChild<QLabel*>(QStringLiteral("deckPickerHeader"))->isVisible());
        QVERIFY(popover->findChild<QWidget*>(QStringLiteral("deckPickerDivider"))->isVisible());
        QVERIFY(popover->findChildren<DeckRowButton*>().isEmpty());
        // Without rows the area keeps its lower limit instead of shrinking to nothing.
        QCOMPARE(fixture.scrollHeight(), 100);
        QCOMPARE(fixture.label()->text(), QStringLiteral("Default"));
    }

    void deckNamesAreShownAsPlainText()
    {
        const QString name = QStringLiteral("<b>Bold</b> & <i>co</i>");
        PickerFixture fixture({name}, name);
        QCOMPARE(fixture.label()->text(), name);
        QVERIFY(fixture.open());
        auto* rowName = fixture.row(name)->findChild<QLabel*>(QStringLiteral("deckRowName"));
        QCOMPARE(rowName->text(), name);
        // The text alone proves little, since a label returns its raw text even when it renders
        // markup; the format settles it.
        QCOMPARE(rowName->textFormat(), Qt::PlainText);
    }

    // A name cut short shows whole in the tooltip, as the text it is: a tag
    // in it is no markup.
    void cutNameTooltipIsPlainText()
    {
        const QString name = QStringLiteral("<b>Bold</b> & a deck name long enough to be cut at the end of the button");
        PickerFixture fixture({name}, name);
        QVERIFY(fixture.label()->text().endsWith(QStringLiteral("\u2026")));
        const QString tip = fixture.picker->toolTip();
        QVERIFY(!tip.isEmpty());
        QTextDocument shown;
        // Qt's tooltips choose between rich and plain text by this same test. Loading the tip in
        // the same way yields what a reader would see, whether or not the picker escaped the name.
        if (Qt::mightBeRichText(tip))
            shown.setHtml(tip);
        else
            shown.setPlainText(tip);
        QCOMPARE(shown.toPlainText(), name);
        // A name that fits needs none.
        fixture.picker->setSelectedDeck(QStringLiteral("<b>B</b>"));
        // The tip left by the long name has to be cleared, not just left unset for names that fit
        // from the start.
        QVERIFY(fixture.picker->toolTip().isEmpty());
    }

    void clickingLeavesTheFocusInTheField()
    {
        PickerFixture fixture(sampleDecks, QStringLiteral("Default"));
        auto* field = new QLineEdit(&fixture.window);
        fixture.window.layout()->addWidget(field);
        // The window is already on screen, and a child added later stays hidden until it is shown.
        field->show();
        field->setFocus();
        // Keyboard focus takes effect in an active window, so the click has to wait for that.
        QVERIFY(QTest::qWaitForWindowActive(&fixture.window, test::waitLimitMs));
        QTest::mouseClick(fixture.picker, Qt::LeftButton);
        QVERIFY(fixture.picker->showingPopover());
        QTest::keyClick(fixture.picker->popover(), Qt::Key_Escape);
        QVERIFY(!fixture.picker->showingPopover());
        // Had the picker accepted focus on the click, the window would name the picker here
        // instead of the field.
        QCOMPARE(fixture.window.focusWidget(), field);
    }

    void pickerGoesBeforeItsTree()
    {
        // The open pop-up's rows watch the nodes; tearing the picker down
        // with the pop-up open must not touch freed nodes.
        auto fixture = std::make_unique<PickerFixture>(sampleDecks, QStringLiteral("Default"));
        QVERIFY(fixture->open());
        // Expanding first makes rows for child nodes too, so the teardown covers nodes below the
        // roots.
        QTest::mouseClick(fixture->chevron(QStringLiteral("Languages")), Qt::LeftButton);
        // There is nothing to compare: the test passes if destruction runs through without a
        // crash.
        fixture.reset();
    }
};

CARDORA_TEST(DeckPickerTest)
#include "DeckPickerTest.moc"
