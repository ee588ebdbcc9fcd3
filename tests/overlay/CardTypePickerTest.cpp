/*
 * Checks the card type picker on two levels: alone in a bare host widget, where the rows and the
 * check mark are read back from the open pop-up, and inside the overlay window, where choosing a
 * row has to reach the view model, the coordinator and the saved preferences. Both tests open the
 * pop-up with a real mouse click and find its parts by object name, so renaming a row or the check
 * mark breaks them. Animations are made instant once, before the first test.
 */
#include "OverlayFixture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "overlay/CardTypePicker.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayViewModel.h"
#include "overlay/OverlayWindow.h"

#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QTest>

namespace cardora {

using test::OverlayFixture;

namespace {

// The rows of an open pop-up, top to bottom, by the type each offers.
QStringList rowTypes(QFrame* popover)
{
    QList<ChromelessButton*> rows;
    for (auto* button : popover->findChildren<ChromelessButton*>()) {
        if (button->objectName().startsWith(QStringLiteral("cardTypeRow_")))
            rows << button;
    }
    // The child search follows the object tree, which need not match the layout, so the rows are
    // sorted by height on screen. Mapping to the window makes their positions comparable even if
    // they have different parents.
    std::sort(rows.begin(), rows.end(), [](QWidget* a, QWidget* b) {
        return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
    });
    QStringList types;
    for (auto* row : rows)
        types << row->objectName().mid(QStringLiteral("cardTypeRow_").size());
    return types;
}

// The types whose rows carry the check mark.
QStringList checkedTypes(QFrame* popover)
{
    QStringList types;
    for (auto* mark : popover->findChildren<QWidget*>(QStringLiteral("cardTypeCheckmark"))) {
        // The mark may sit at any depth inside its row, so the search climbs until it meets a row
        // and stops there. A mark outside every row adds nothing, and two marked rows would give
        // two entries, which the comparison would catch.
        for (QWidget* up = mark->parentWidget(); up; up = up->parentWidget()) {
            if (up->objectName().startsWith(QStringLiteral("cardTypeRow_"))) {
                types << up->objectName().mid(QStringLiteral("cardTypeRow_").size());
                break;
            }
        }
    }
    return types;
}

} // namespace

class CardTypePickerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Animations::setInstant(true); }

    void listsTheOfferedTypesInOrderWithTheCurrentOneChecked_data()
    {
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("checked");
        const QStringList base{"Basic", "Basic (and reversed)", "Cloze"};
        const QStringList all{"Basic", "Basic (and reversed)", "Cloze", "Image Occlusion", "Vocabulary", "Grammar"};
        QTest::newRow("base types") << base << "Basic" << QStringList{"Basic"};
        QTest::newRow("last of all six") << all << "Grammar" << QStringList{"Grammar"};
        QTest::newRow("middle") << all << "Image Occlusion" << QStringList{"Image Occlusion"};
        // A type the deck no longer offers is marked nowhere.
        QTest::newRow("not offered") << base << "Vocabulary" << QStringList{};
    }
    void listsTheOfferedTypesInOrderWithTheCurrentOneChecked()
    {
        QFETCH(QStringList, offered);
        QFETCH(QString, current);
        QWidget host;
        auto* picker = new CardTypePicker(&host);
        // The picker gets its list through this callback, which is set before the click that opens
        // the pop-up. The list is captured by value.
        picker->offeredTypes = [offered] { return offered; };
        picker->setSelectedCardType(current);
        host.show();
        QTest::mouseClick(picker, Qt::LeftButton);
        QFrame* popover = picker->popover();
        QVERIFY(popover && popover->isVisible());
        QCOMPARE(rowTypes(popover), offered);
        QTEST(checkedTypes(popover), "checked");
        // Takes the first label the search finds, so the heading has to come before any label
        // inside the rows.
        auto* title = popover->findChild<QLabel*>();
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Select Card Type"));
    }

    // Through the editor: the current type only closes the pop-up; another
    // type runs the change steps once.
    void choosingARowClosesThePopUpAndChangesOnlyAnotherType_data()
    {
        // The second column is the number of times each change step must be recorded, 0 or 1. A
        // second run of the steps fails just as a missing one does.
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("changeSteps");
        QTest::newRow("current type") << "Basic" << 0;
        QTest::newRow("another type") << "Cloze" << 1;
    }
    void choosingARowClosesThePopUpAndChangesOnlyAnotherType()
    {
        QFETCH(QString, chosen);
        QFETCH(int, changeSteps);
        OverlayFixture f;
        // The stored type is set before the window is built, so the editor opens with Basic as its
        // current type in both rows of the table.
        f.setPreferences([](auto& p) { p.cardType = QStringLiteral("Basic"); });
        OverlayWindow window(OverlayWindow::Services{f.preferences, f.coordinator, f.workflows, &f.onboarding, nullptr});
        window.showOverlay(QString(), {QStringLiteral("Default")});
        test::settleQueued();
        auto* picker = window.findChild<CardTypePicker*>(QStringLiteral("cardTypePicker"));
        QVERIFY(picker);
        QTest::mouseClick(picker, Qt::LeftButton);
        // A guarded pointer, since closing may delete the pop-up. It then turns null, and the wait
        // below accepts either a deleted or a hidden one.
        QPointer<QFrame> popover = picker->popover();
        QVERIFY(popover);
        auto* row = popover->findChild<ChromelessButton*>(QStringLiteral("cardTypeRow_") + chosen);
        QVERIFY(row);
        QTest::mouseClick(row, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!popover || !popover->isVisible(), test::waitLimitMs);
        QCOMPARE(window.viewModel()->cardType(), chosen);
        QCOMPARE(picker->selectedCardType(), chosen);
        // For the current type the chosen value is Basic before and after, so the value checks
        // alone would not notice a needless change. These two counts do.
        QCOMPARE(f.coordinator.count(QStringLiteral("clearCurrentGenerationCardType")), changeSteps);
        QCOMPARE(f.coordinator.count(QStringLiteral("closeBrowserWindow")), changeSteps);
        QCOMPARE(f.preferences.preferences().cardType, chosen);
    }
};

CARDORA_TEST(CardTypePickerTest)

} // namespace cardora

#include "CardTypePickerTest.moc"
