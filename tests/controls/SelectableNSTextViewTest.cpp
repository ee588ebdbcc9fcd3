/*
 * Checks a read-only text view that reports its selection to a callback as a start and a length.
 * Keys, a mouse click or a cursor set by the test change the selection; the callback appends each
 * range to a list, which the tests compare with the expected ranges. The remaining tests check
 * that the text resists editing yet can be copied, that setting an equal text keeps the selection,
 * and that long words wrap.
 */
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/SelectableNSTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

using namespace cardora;

namespace {

// A selection as the callback receives it: where it starts and how many UTF-16 units it spans. A
// length of 0 is an insertion point, as in {6, 0}.
struct Range {
    int location;
    int length;
    // QCOMPARE needs this operator to compare a report with the expected range.
    friend bool operator==(const Range&, const Range&) = default;
};

} // namespace

class SelectableNSTextViewTest : public QObject {
    Q_OBJECT
private slots:
    void keyboardSelectionIsReportedAsARange()
    {
        // Declared before the view because the callback keeps a reference to it; the list
        // therefore outlives the view.
        QList<Range> reports;
        SelectableNSTextView view(QStringLiteral("Hello world"),
                                  [&reports](int location, int length) { reports.append({location, length}); });
        view.show();
        view.setFocus();
        // The cursor starts at 0, so the five presses report {0, 1} up to {0, 5}. The exact count
        // of 5 below also means that showing and focusing the view reported nothing.
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last(), (Range{0, 5}));
        QCOMPARE(view.textCursor().selectedText(), QStringLiteral("Hello"));
        // Each range is told once, however many of Qt's signals fire for it.
        QCOMPARE(reports.size(), 5);

        // Back to an empty range: that is a change too.
        QTest::keyClick(&view, Qt::Key_Right);
        // With a selection, the Right key goes to its end instead of one character further, so the
        // result is 5 and not 6.
        QCOMPARE(reports.last(), (Range{5, 0}));
    }

    void clickReportsTheInsertionPoint()
    {
        QList<Range> reports;
        SelectableNSTextView view(QStringLiteral("Hello world"),
                                  [&reports](int location, int length) { reports.append({location, length}); });
        view.resize(400, 80);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, test::waitLimitMs));
        // A separate cursor at 6, just before the "w", yields the point to click without touching
        // the view's own selection. cursorRect answers in viewport coordinates, which is why the
        // click goes to the viewport.
        QTextCursor at(view.document());
        at.setPosition(6);
        const QPoint point = view.cursorRect(at).center();
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, point);
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last(), (Range{6, 0}));
    }

    void rangesCountUtf16Units()
    {
        QList<Range> reports;
        // The emoji takes two UTF-16 units.
        SelectableNSTextView view(QStringLiteral("\U0001F600ab"),
                                  [&reports](int location, int length) { reports.append({location, length}); });
        view.show();
        view.setFocus();
        // One press steps over the whole surrogate pair, so the length jumps from 0 to 2.
        QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(reports.last(), (Range{0, 2}));
    }

    void typingAndPastingChangeNothingButCopyWorks()
    {
        const QString text = QStringLiteral("The hippocampus transforms memories.");
        SelectableNSTextView view(text);
        view.show();
        view.setFocus();
        QTest::keyClicks(&view, QStringLiteral("xyz"));
        QTest::keyClick(&view, Qt::Key_Backspace);
        QTest::keyClick(&view, Qt::Key_Delete);
        // Gives Ctrl+V something to insert; with an empty clipboard the check would pass for the
        // wrong reason.
        QApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(view.text(), text);

        QTextCursor cursor = view.textCursor();
        // "The " takes 4 characters and "hippocampus" 11, so the word runs from 4 to 15.
        cursor.setPosition(4);
        cursor.setPosition(15, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        QTest::keyClick(&view, Qt::Key_C, Qt::ControlModifier);
        // The clipboard held "pasted" until now, so this match can come only from the copy.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("hippocampus"));
        QCOMPARE(view.text(), text);
    }

    void sameTextKeepsTheSelection_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("same text") << QStringLiteral("caf\u00e9 au lait") << QStringLiteral("caf\u00e9 au lait") << false;
        QTest::newRow("other normalisation")
            << QStringLiteral("caf\u00e9 au lait") << QStringLiteral("cafe\u0301 au lait") << false;
        QTest::newRow("different text") << QStringLiteral("caf\u00e9 au lait") << QStringLiteral("tea") << true;
    }
    void sameTextKeepsTheSelection()
    {
        QFETCH(QString, shown);
        QFETCH(QString, given);
        QFETCH(bool, replaced);
        SelectableNSTextView view(shown);
        QTextCursor cursor = view.textCursor();
        cursor.setPosition(0);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        view.setText(given);
        // A text that differs just in normalisation counts as the same, and the spelling already
        // shown stays; rewriting it would also lose the selection over "café".
        QCOMPARE(view.text(), replaced ? given : shown);
        QCOMPARE(view.textCursor().hasSelection(), !replaced);
    }

    void longTextWrapsAndScrollsOnlyVertically()
    {
        QString text;
        // A word of 37 letters has no space to break at, so the view must be able to wrap inside a
        // word.
        for (int i = 0; i < 40; ++i)
            text += QStringLiteral("averyveryverylongwordwithoutanyspaces ");
        SelectableNSTextView view(text);
        view.resize(200, 80);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view, test::waitLimitMs));
        QTRY_VERIFY_WITH_TIMEOUT(view.verticalScrollBar()->maximum() > 0, test::waitLimitMs);
        QCOMPARE(view.horizontalScrollBar()->maximum(), 0);
        // The document's width is fractional and the viewport's a whole number, hence one pixel of
        // slack.
        QVERIFY(view.document()->size().width() <= view.viewport()->width() + 1);
    }
};

CARDORA_TEST(SelectableNSTextViewTest)

#include "SelectableNSTextViewTest.moc"
