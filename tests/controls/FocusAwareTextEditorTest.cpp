/*
 * Drives a FocusAwareTextEditor with simulated keys, clicks, pastes and calls, and checks its
 * text, its selection, its log lines and the signals it sends. Signals caused directly by a key or
 * a selection are counted at once with spies, while focus reports arrive through the event queue,
 * so the tests drain that queue before they count them. Where focus has to move between two
 * editors, both sit in one shown and activated window. The last test wires two editors to one
 * shared string, as a caller would, and checks that the focus comes to rest.
 */
#include "LogCapture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/FocusAwareTextEditor.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QShortcut>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace cardora;

namespace {

// Reports are queued; once a call queued after them has run, they have too.
void drainQueued()
{
    // Declared before context so that it outlives it: if the wait runs out, destroying context
    // discards the pending call, and the lambda can't write to a dead variable.
    bool ran = false;
    QObject context;
    QMetaObject::invokeMethod(&context, [&ran] { ran = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(ran, test::waitLimitMs);
}

// Leaves the editor with the range from anchor to position. The first setPosition drops any old
// selection and fixes the anchor, the second drags the other end; an anchor greater than the
// position gives a backward selection, equal values a bare insertion point. textCursor() returns a
// copy, so nothing changes in the editor until setTextCursor.
void select(FocusAwareTextEditor* editor, int anchor, int position)
{
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(anchor);
    cursor.setPosition(position, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
}

// The two fields of a card, in one window.
struct CardFields {
    QWidget window;
    // The editors start without a parent; adding them to the window's layout makes them its
    // children, so the window deletes them and the struct must not.
    FocusAwareTextEditor* question = new FocusAwareTextEditor(QStringLiteral("Question"));
    FocusAwareTextEditor* answer = new FocusAwareTextEditor(QStringLiteral("Answer"));

    CardFields()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(question);
        layout->addWidget(answer);
        window.resize(300, 300);
        // The order matters: the window has to be shown and active before focus can move between
        // its fields, and the drain comes last so that a test's spies start from a quiet queue.
        window.show();
        window.activateWindow();
        // The window's activation arrives as events; a focus report it causes
        // must not land in a test's count later.
        QVERIFY(QTest::qWaitForWindowActive(&window, test::waitLimitMs));
        drainQueued();
    }
};

} // namespace

// QtTest runs the private slots as tests. A slot ending in _data fills a table, and the slot of
// the same name without the ending runs once per row, reading the columns with QFETCH.
class FocusAwareTextEditorTest : public QObject {
    Q_OBJECT
private slots:
    void outsideTextKeepsTheSelectionThatFits_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("after");
        QTest::addColumn<bool>("reset");
        QTest::addColumn<int>("expectedStart");
        QTest::addColumn<int>("expectedEnd");
        QTest::newRow("same text: nothing moves") << "hello world" << 6 << 11 << "hello world" << false << 6 << 11;
        // The composed text has 9 characters, the decomposed one 10. Range 5 to 9 covers "noir" as
        // long as the stored text is left alone; after a rewrite the same numbers would cover "
        // noi".
        QTest::newRow("decomposed same text: nothing moves")
            << QStringLiteral("caf\u00e9 noir") << 5 << 9 << QStringLiteral("cafe\u0301 noir") << false << 5 << 9;
        QTest::newRow("range still fits") << "hello world" << 6 << 11 << "hello there" << false << 6 << 11;
        // The boundary case: the range ends at 5 and the new text is 5 characters long, so it
        // still fits.
        QTest::newRow("range ends at the new end") << "hello world" << 0 << 5 << "hello" << false << 0 << 5;
        // The anchor is 11 and the position 6, yet the expected values are 6 and 11, because
        // selectionStart and selectionEnd are ordered whatever the direction.
        QTest::newRow("backward range kept") << "hello world" << 11 << 6 << "hello there" << false << 6 << 11;
        // The new text ends at 2, before the range even starts. An expected start of -1 stands for
        // "no selection" and is tested before any position is compared.
        QTest::newRow("range beyond the new end dropped") << "hello world" << 6 << 11 << "hi" << false << -1 << -1;
        // With the reset flag the cursor goes to the start although 6 to 11 would fit; the next
        // row shows that this holds for an unchanged text too.
        QTest::newRow("reset with new text") << "hello world" << 6 << 11 << "hello there" << true << 0 << 0;
        QTest::newRow("reset with the same text") << "hello world" << 6 << 11 << "hello world" << true << 0 << 0;
    }
    void outsideTextKeepsTheSelectionThatFits()
    {
        QFETCH(QString, before);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, after);
        QFETCH(bool, reset);
        QFETCH(int, expectedStart);
        QFETCH(int, expectedEnd);
        FocusAwareTextEditor editor;
        editor.setText(before);
        select(&editor, anchor, position);
        // The spies are created after the first setText and the selection, so that they count just
        // what the second setText causes.
        QSignalSpy edits(&editor, &FocusAwareTextEditor::textEdited);
        QSignalSpy selections(&editor, &FocusAwareTextEditor::selectedTextChanged);
        editor.setText(after, reset);
        QCOMPARE(edits.count(), 0); // only the user's changes are reported back
        const QTextCursor cursor = editor.textCursor();
        if (expectedStart < 0) {
            QVERIFY(!cursor.hasSelection());
        } else {
            QCOMPARE(cursor.selectionStart(), expectedStart);
            QCOMPARE(cursor.selectionEnd(), expectedEnd);
        }
        // A canonically equal text is not rewritten.
        const bool equal = before.normalized(QString::NormalizationForm_C) == after.normalized(QString::NormalizationForm_C);
        // For canonically equal texts the old spelling has to survive: a composed é stays one
        // character although the caller passed e plus a combining accent.
        QCOMPARE(editor.text(), equal ? before : after);
        // A restored range of a new text tells its new characters.
        if (!equal && !reset && expectedStart >= 0) {
            QCOMPARE(selections.count(), 1);
            // For "range still fits" this is "hello there".mid(6, 5), so the signal must carry
            // "there" although the positions are the same as before.
            QCOMPARE(selections.first().first().toString(), after.mid(expectedStart, expectedEnd - expectedStart));
        } else if (equal && !reset) {
            QCOMPARE(selections.count(), 0);
        }
    }

    void tabHandsOverTheSelectionAndInsertsNothing_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a word") << 4 << 9 << "quick";
        // Without a selection the signal still comes, carrying an empty string.
        QTest::newRow("insertion point") << 3 << 3 << "";
        // "brown" starts at 10, the line break is at 15 and the text ends at 19. QTextCursor's
        // selectedText() marks a paragraph break with U+2029, so a plain line feed here requires a
        // conversion.
        QTest::newRow("across a line break") << 10 << 19 << "brown\nfox";
    }
    void tabHandsOverTheSelectionAndInsertsNothing()
    {
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, expected);
        test::LogCapture log;
        FocusAwareTextEditor editor(QStringLiteral("Answer"));
        const QString text = QStringLiteral("The quick brown\nfox");
        editor.setText(text);
        select(&editor, anchor, position);
        QSignalSpy tabs(&editor, &FocusAwareTextEditor::tabPressed);
        QSignalSpy edits(&editor, &FocusAwareTextEditor::textEdited);
        QTest::keyClick(&editor, Qt::Key_Tab);
        QCOMPARE(tabs.count(), 1);
        QCOMPARE(tabs.first().first().toString(), expected);
        QCOMPARE(editor.text(), text);
        QCOMPARE(edits.count(), 0);
        // The name given to the constructor appears in brackets, which tells the log lines of two
        // fields apart.
        QVERIFY(log.contains(QStringLiteral("⌨️ [Answer] doCommandBy selector: insertTab:")));
        QVERIFY(log.contains(QStringLiteral("⌨️ [Answer] Tab key detected - calling onTabPressed")));
        QVERIFY(log.contains(QStringLiteral("⌨️ [Answer] Selected text at Tab press: '") + expected + u'\''));
    }

    void otherKeysKeepTheirUsualMeaning()
    {
        test::LogCapture log;
        FocusAwareTextEditor editor(QStringLiteral("Question"));
        QSignalSpy tabs(&editor, &FocusAwareTextEditor::tabPressed);
        QSignalSpy edits(&editor, &FocusAwareTextEditor::textEdited);
        // Straight quotes and a double hyphen have to come through as typed, with no typographic
        // replacement.
        QTest::keyClicks(&editor, QStringLiteral("\"it's\" -- ok"));
        QTest::keyClick(&editor, Qt::Key_Return);
        // Shift+Tab is logged, but it neither sends tabPressed nor adds a character: "x" directly
        // follows the line break of the Return before it.
        QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClicks(&editor, QStringLiteral("x"));
        // Qt's own editor makes a line separator of Shift+Return; the text read back is expected
        // to hold a plain line feed, just as for Return.
        QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(&editor, QStringLiteral("y"));
        QCOMPARE(tabs.count(), 0);
        QCOMPARE(editor.text(), QStringLiteral("\"it's\" -- ok\nx\ny"));
        // Each report carries the whole text so far, not the typed character: the first is a lone
        // quote, the last equals the complete text.
        QCOMPARE(edits.last().first().toString(), editor.text());
        QCOMPARE(edits.first().first().toString(), QStringLiteral("\""));
        QVERIFY(log.contains(QStringLiteral("⌨️ [Question] doCommandBy selector: insertNewline:")));
        QVERIFY(log.contains(QStringLiteral("⌨️ [Question] doCommandBy selector: insertBacktab:")));
        QVERIFY(!log.contains(QStringLiteral("Tab key detected")));
    }

    void panelKeysPassThroughTheField()
    {
        // Save, the card-type keys and Escape belong to the window around
        // the field; Ctrl+C and Ctrl+V stay the field's own.
        CardFields fields;
        // A QShortcut of a window reacts only while that window is active, so the key presses
        // below depend on this.
        QVERIFY(QTest::qWaitForWindowActive(&fields.window, test::waitLimitMs));
        int saves = 0;
        int cardTypes = 0;
        int escapes = 0;
        auto* save = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), &fields.window);
        auto* basic = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_B), &fields.window);
        auto* dismiss = new QShortcut(QKeySequence(Qt::Key_Escape), &fields.window);
        QObject::connect(save, &QShortcut::activated, [&saves] { ++saves; });
        QObject::connect(basic, &QShortcut::activated, [&cardTypes] { ++cardTypes; });
        QObject::connect(dismiss, &QShortcut::activated, [&escapes] { ++escapes; });
        fields.question->setFocus();
        QTest::keyClicks(fields.question, QStringLiteral("word"));
        QTest::keyClick(fields.question, Qt::Key_Return, Qt::ControlModifier);
        QTest::keyClick(fields.question, Qt::Key_B, Qt::AltModifier);
        QTest::keyClick(fields.question, Qt::Key_Escape);
        QCOMPARE(saves, 1);
        QCOMPARE(cardTypes, 1);
        QCOMPARE(escapes, 1);
        // The shortcut keys must leave no trace: Ctrl+Return adds no line break and Alt+B no
        // letter.
        QCOMPARE(fields.question->text(), QStringLiteral("word"));
        fields.question->selectAll();
        QTest::keyClick(fields.question, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("word"));
    }

    void selectionIsReportedOnlyWhenNotEmpty()
    {
        FocusAwareTextEditor editor;
        // A no-break space stays what it is.
        editor.setText(QStringLiteral("one\u00a0two\nthree"));
        QSignalSpy selections(&editor, &FocusAwareTextEditor::selectedTextChanged);
        // An empty selection and a plain cursor move leave the count at 0. Selecting 0 to 7 then
        // gives the first report, and two Shift+Right presses, to 8 and 9, give one more each:
        // first the line break joins the range, then the "t".
        select(&editor, 2, 2);
        QTest::keyClick(&editor, Qt::Key_Right);
        QCOMPARE(selections.count(), 0);
        select(&editor, 0, 7);
        QCOMPARE(selections.count(), 1);
        QCOMPARE(selections.last().first().toString(), QStringLiteral("one\u00a0two"));
        QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&editor, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(selections.count(), 3);
        QCOMPARE(selections.last().first().toString(), QStringLiteral("one\u00a0two\nt"));
        // QTextEdit's toPlainText() turns a no-break space into an ordinary one, so text() must
        // not hand its result on unchanged.
        QCOMPARE(editor.text(), QStringLiteral("one\u00a0two\nthree"));
    }

    void styledTextArrivesPlain_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both forms") << "<b>bold</b> word" << "bold word" << "bold word";
        // An empty plain column means that no plain form is put on the clipboard; the text has to
        // come from the HTML, with tags dropped and &amp; read as "&".
        QTest::newRow("only html") << "<p><b>bold</b> &amp; <i>word</i></p>" << "" << "bold & word";
    }
    void styledTextArrivesPlain()
    {
        QFETCH(QString, html);
        QFETCH(QString, plain);
        QFETCH(QString, expected);
        FocusAwareTextEditor editor;
        auto* mime = new QMimeData;
        mime->setHtml(html);
        if (!plain.isEmpty())
            mime->setText(plain);
        // The clipboard takes ownership of the mime data, so the test doesn't delete it.
        QApplication::clipboard()->setMimeData(mime);
        editor.paste();
        QCOMPARE(editor.text(), expected);
        // The plain text alone would not reveal a kept format; toHtml writes bold and italic out
        // as these style rules.
        const QString stored = editor.document()->toHtml();
        QVERIFY(!stored.contains(QStringLiteral("font-weight:700")));
        QVERIFY(!stored.contains(QStringLiteral("font-style:italic")));
    }

    void gainingFocusReportsLater()
    {
        CardFields fields;
        drainQueued();
        QSignalSpy reported(fields.answer, &FocusAwareTextEditor::focusReported);
        QSignalSpy gained(fields.answer, &FocusAwareTextEditor::focusGained);
        // In a scroll area the viewport receives the mouse events, so the click goes there and not
        // to the editor itself.
        QTest::mouseClick(fields.answer->viewport(), Qt::LeftButton);
        QVERIFY(fields.answer->holdsFocus());
        QCOMPARE(gained.count(), 0); // queued, never inline
        QTRY_VERIFY_WITH_TIMEOUT(reported.count() >= 1, test::waitLimitMs);
        // gained also fires for other causes, such as a moved insertion point, so it may exceed
        // reported but must not fall below it.
        QVERIFY(gained.count() >= reported.count());
        // Leaving the field says nothing: the caller's flag stays up.
        fields.question->setFocus();
        drainQueued();
        // The baseline is taken after a drain, so reports left over from the click are already in
        // it.
        const int before = reported.count();
        drainQueued();
        QCOMPARE(reported.count(), before);
    }

    void everyKeystrokeReportsAgain()
    {
        CardFields fields;
        fields.question->setFocus();
        drainQueued();
        QSignalSpy gained(fields.question, &FocusAwareTextEditor::focusGained);
        QTest::keyClicks(fields.question, QStringLiteral("ab"));
        drainQueued();
        // One per moved insertion point, one more for the first edit.
        QCOMPARE(gained.count(), 3);
        QTest::keyClick(fields.question, Qt::Key_Left);
        drainQueued();
        QCOMPARE(gained.count(), 4);
    }

    void focusFlagMovesTheFocusIn()
    {
        CardFields fields;
        fields.question->setFocus();
        drainQueued();
        QSignalSpy reported(fields.answer, &FocusAwareTextEditor::focusReported);
        QSignalSpy gained(fields.answer, &FocusAwareTextEditor::focusGained);
        fields.answer->setFocused(true);
        // The focus itself moves inside the call; just the reports about it wait in the queue.
        QVERIFY(fields.answer->holdsFocus());
        drainQueued();
        // Once from the focus coming in, once for the request itself.
        QCOMPARE(reported.count(), 1);
        QCOMPARE(gained.count(), 2);
        // Asked again while it holds the focus: nothing happens.
        fields.answer->setFocused(true);
        // Clearing the flag doesn't take the focus away, which lets a caller set one field's flag
        // and clear the other's in either order.
        fields.answer->setFocused(false);
        drainQueued();
        QCOMPARE(gained.count(), 2);
        QVERIFY(fields.answer->holdsFocus());
    }

    void fieldsBoundToOneFocusStateSettle()
    {
        // The card editor keeps one "focused field" and binds both editors
        // to it. A report still queued when the focus moves on must not pull
        // the focus back, or the two fields would trade it forever.
        CardFields fields;
        QString focusedField = QStringLiteral("front");
        // Copies the shared state into both editors, as a binding would. A handler runs it again
        // on each report, so it relies on setFocused doing nothing for a field that already holds
        // the focus.
        const auto apply = [&] {
            fields.question->setFocused(focusedField == QStringLiteral("front"));
            fields.answer->setFocused(focusedField == QStringLiteral("back"));
        };
        const auto write = [&](const QString& field) {
            focusedField = field;
            apply();
        };
        QObject::connect(fields.question, &FocusAwareTextEditor::focusReported, [&] { write(QStringLiteral("front")); });
        QObject::connect(fields.answer, &FocusAwareTextEditor::focusReported, [&] { write(QStringLiteral("back")); });
        // Tab is answered directly during the key press, so focusedField is already "back" while
        // the question's reports from typing are still queued.
        QObject::connect(fields.question, &FocusAwareTextEditor::tabPressed, [&] { write(QStringLiteral("back")); });
        apply();
        drainQueued();
        QVERIFY(fields.question->holdsFocus());

        // Typing queues reports in the question; Tab moves on before they run.
        QTest::keyClicks(fields.question, QStringLiteral("word"));
        QTest::keyClick(fields.question, Qt::Key_Tab);
        // One drain runs the reports queued so far, and their handlers may queue new ones. Several
        // turns give a back-and-forth between the fields time to show.
        for (int turn = 0; turn < 5; ++turn)
            drainQueued();
        QCOMPARE(focusedField, QStringLiteral("back"));
        QVERIFY(fields.answer->holdsFocus());
        QSignalSpy questionReports(fields.question, &FocusAwareTextEditor::focusReported);
        QSignalSpy answerReports(fields.answer, &FocusAwareTextEditor::focusReported);
        drainQueued();
        // The right field could hold the focus by chance in the middle of a trade; no further
        // report from either side shows that it has ended.
        QCOMPARE(questionReports.count() + answerReports.count(), 0);
        QCOMPARE(fields.question->text(), QStringLiteral("word"));
    }
};

CARDORA_TEST(FocusAwareTextEditorTest)
#include "FocusAwareTextEditorTest.moc"
