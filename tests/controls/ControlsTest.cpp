/*
 * Checks hex colour parsing, a text editor, drawn symbols, a button and the animation helpers,
 * through their public calls and synthetic key, mouse and clipboard input. The slots build their
 * own objects, so what passes between them is the application clipboard and the instant flag of
 * Animations. A slot that depends on that flag needs it set first, by its own first line or by
 * init(). Where time matters, a slot waits for a condition up to a shared limit instead of
 * sleeping for a fixed span.
 */
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "controls/Animations.h"
#include "controls/HexColor.h"
#include "controls/PrimaryButton.h"
#include "controls/Symbols.h"
#include "controls/TabAwareTextEditor.h"
#include "controls/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace cardora;

class HexColorTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs this with readsDigits() by the _data suffix and runs that slot once per row.
    // The rows fix two separate rules: the count of characters picks the three or six digit form,
    // and the number is then read up to the first character that is no hex digit.
    void readsDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("accent") << "1f2937" << QColor(31, 41, 55);
        QTest::newRow("hash") << "#1f2937" << QColor(31, 41, 55);
        QTest::newRow("upper case") << "#1F2937" << QColor(31, 41, 55);
        QTest::newRow("blanks around") << "  1f2937 \n" << QColor(31, 41, 55);
        QTest::newRow("three digits") << "fff" << QColor(255, 255, 255);
        // In the short form a digit d becomes d * 17, the same as writing it twice: a, b, c are
        // 10, 11, 12 and give 170, 187, 204.
        QTest::newRow("three with hash") << "#abc" << QColor(170, 187, 204);
        QTest::newRow("doubles digits") << "f80" << QColor(255, 136, 0);
        QTest::newRow("empty") << "" << QColor(0, 0, 0);
        QTest::newRow("only hash") << "#" << QColor(0, 0, 0);
        // A length other than three or six gives opaque black, even when the characters are all
        // valid digits.
        QTest::newRow("five digits") << "12345" << QColor(0, 0, 0);
        QTest::newRow("eight digits, no alpha form") << "ff0000ff" << QColor(0, 0, 0);
        // Six characters, so the long form applies, but the number read is 0x12345: red 0x01,
        // green 0x23 and blue 0x45, that is 1, 35, 69.
        QTest::newRow("stops at first non-digit") << "12345g" << QColor(1, 35, 69);
        QTest::newRow("no digit at all") << "zzzzzz" << QColor(0, 0, 0);
        // Three characters choose the short form, while the number itself is read past the prefix
        // as 1, so blue is 1 * 17.
        QTest::newRow("0x prefix counts as characters") << "0x1" << QColor(0, 0, 17);
        // Without the hash six characters are left, and reading ends at the hyphen with 0x12,
        // which is 18 in the blue channel. Dropping the hyphen would leave five characters and
        // give black.
        QTest::newRow("inner punctuation kept, stops the number") << "#12-456" << QColor(0, 0, 18);
        // Four code units but three characters, hence the short form. The number ends before the
        // accent at 0xab, so its digits fill green and blue: 0, 10 * 17, 11 * 17.
        QTest::newRow("combining mark is one character with its letter") << QStringLiteral("ab\u0301c") << QColor(0, 170, 187);
    }
    void readsDigits()
    {
        QFETCH(QString, text);
        QFETCH(QColor, expected);
        const QColor colour = colorFromHex(text);
        // Channels are compared one by one because QColor's equality also looks at the colour
        // spec. Alpha has no column: the result is opaque for bad input too.
        QCOMPARE(colour.red(), expected.red());
        QCOMPARE(colour.green(), expected.green());
        QCOMPARE(colour.blue(), expected.blue());
        QCOMPARE(colour.alpha(), 255);
    }
};

class TabAwareTextEditorTest : public QObject {
    Q_OBJECT
private slots:
    void tabRunsTheHandlerAndInsertsNothing()
    {
        int calls = 0;
        TabAwareTextEditor editor([&calls] { ++calls; });
        editor.setText(QStringLiteral("term\tdefinition"));
        // With everything selected, a tab that was inserted would replace the whole text, so the
        // comparison below could not miss it.
        editor.selectAll();
        // The spy is attached after setText(), so it counts what the key does and not the
        // preparation.
        QSignalSpy edits(&editor, &TabAwareTextEditor::textEdited);
        QTest::keyClick(&editor, Qt::Key_Tab);
        QCOMPARE(calls, 1);
        QCOMPARE(editor.text(), QStringLiteral("term\tdefinition"));
        QVERIFY(editor.textCursor().hasSelection());
        QCOMPARE(edits.count(), 0);
    }

    void otherKeysKeepTheirDefault()
    {
        int calls = 0;
        TabAwareTextEditor editor([&calls] { ++calls; });
        QSignalSpy edits(&editor, &TabAwareTextEditor::textEdited);
        // The quote and the double hyphen would show any typographic substitution in the text read
        // back.
        QTest::keyClicks(&editor, QStringLiteral("a\"b--"));
        QTest::keyClick(&editor, Qt::Key_Return);
        // Shift+Tab arrives as its own key, Key_Backtab. It must neither run the Tab handler nor
        // change the text.
        QTest::keyClick(&editor, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(calls, 0);
        QCOMPARE(editor.text(), QStringLiteral("a\"b--\n"));
        // Each keystroke hands over the whole text.
        QCOMPARE(edits.last().at(0).toString(), QStringLiteral("a\"b--\n"));
        QCOMPARE(edits.at(0).at(0).toString(), QStringLiteral("a"));
    }

    void pastedTabsStay()
    {
        TabAwareTextEditor editor;
        QApplication::clipboard()->setText(QStringLiteral("one\tuno\ntwo\tdos"));
        // Pasting does not go through the Tab key press, so tabs between columns must survive it.
        editor.paste();
        QCOMPARE(editor.text(), QStringLiteral("one\tuno\ntwo\tdos"));
    }

    void outsideTextReplacesOnlyWhenDifferent()
    {
        TabAwareTextEditor editor;
        editor.setText(QStringLiteral("caf\u00e9 noir"));
        QTextCursor cursor = editor.textCursor();
        cursor.setPosition(2);
        // Selects positions 2 to 4, the "f" and the composed "é". A replaced document would lose
        // this selection, which makes it the witness that the text was left alone.
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        QSignalSpy edits(&editor, &TabAwareTextEditor::textEdited);
        // The same text, decomposed: nothing changes, the selection stays.
        editor.setText(QStringLiteral("cafe\u0301 noir"));
        QCOMPARE(edits.count(), 0);
        QCOMPARE(editor.textCursor().selectionStart(), 2);
        QCOMPARE(editor.textCursor().selectionEnd(), 4);
        editor.setText(QStringLiteral("th\u00e9"));
        QCOMPARE(editor.text(), QStringLiteral("th\u00e9"));
    }

    void richContentArrivesAsPlainText()
    {
        TabAwareTextEditor editor;
        // No parent and no delete: the clipboard takes ownership in setMimeData(). Both formats
        // are offered, so the editor has to pick the plain one.
        auto* mime = new QMimeData;
        mime->setHtml(QStringLiteral("<b>bold</b>\tword"));
        mime->setText(QStringLiteral("bold\tword"));
        QApplication::clipboard()->setMimeData(mime);
        editor.paste();
        QCOMPARE(editor.text(), QStringLiteral("bold\tword"));
        QCOMPARE(editor.font().family(), Theme::monospacedFont(TextStyle::body).family());
    }
};

class SymbolsTest : public QObject {
    Q_OBJECT
private slots:
    void everyNameDrawsInItsColour()
    {
        const QStringList names = Symbols::names();
        QVERIFY(names.contains(QStringLiteral("checkmark.circle.fill")));
        for (const QString& name : names) {
            const QImage image = Symbols::pixmap(name, 24, Theme::red()).toImage();
            QVERIFY2(!image.isNull(), qPrintable(name));
            QCOMPARE(image.size(), QSize(24, 24));
            int inked = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // Antialiased edge pixels are skipped, since a colour recovered from a partly
                    // transparent premultiplied pixel is rounded and may differ slightly from the
                    // one asked for.
                    if (pixel.alpha() < 250)
                        continue;
                    ++inked;
                    QVERIFY2(pixel.red() == 255 && pixel.green() == 59 && pixel.blue() == 48, qPrintable(name));
                }
            }
            // Without this a blank image would pass, because the colour check above never runs
            // when no pixel is opaque.
            QVERIFY2(inked > 10, qPrintable(name));
        }
    }

    void filledCircleLeavesTheGlyphOpen()
    {
        const QImage image = Symbols::pixmap(QStringLiteral("checkmark.circle.fill"), 48, Theme::green()).toImage();
        // The rim is ink; somewhere inside the check is cut out of the disc.
        QCOMPARE(image.pixelColor(24, 2).alpha(), 255);
        int open = 0;
        // Looks at the middle 24 by 24 pixels, well within the disc, so fully transparent pixels
        // here belong to the cut-out and not to the corners outside the circle.
        for (int y = 12; y < 36; ++y)
            for (int x = 12; x < 36; ++x)
                open += image.pixelColor(x, y).alpha() == 0;
        QVERIFY(open > 20);
    }

    void unknownNameGivesNothing()
    {
        QVERIFY(!Symbols::contains(QStringLiteral("no.such.symbol")));
        QVERIFY(Symbols::pixmap(QStringLiteral("no.such.symbol"), 16, Qt::black).isNull());
    }
};

class PrimaryButtonTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init() before and cleanup() after each test slot. Instant mode lets
    // pressProgress() reach its end value within the mouse event, so it can be compared straight
    // away; cleanup() turns it off again for the classes that run later in the same process.
    void init() { Animations::setInstant(true); }
    void cleanup() { Animations::setInstant(false); }

    void pressingShowsThePressedLookAndReleasingRestoresIt()
    {
        PrimaryButton button(QStringLiteral("Continue"));
        QSignalSpy clicks(&button, &QAbstractButton::clicked);
        button.resize(button.sizeHint());
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(button.pressProgress(), 1.0);
        QTest::mouseRelease(&button, Qt::LeftButton);
        QCOMPARE(button.pressProgress(), 0.0);
        QCOMPARE(clicks.count(), 1);
    }

    void symbolsSitBesideTheText()
    {
        PrimaryButton plain(QStringLiteral("Back"));
        PrimaryButton both(QStringLiteral("Back"));
        both.setSymbols(QStringLiteral("chevron.left"), QStringLiteral("chevron.right"));
        const QFontMetrics metrics(both.font());
        // Each symbol is as wide as the text is high, 6 away from it.
        QCOMPARE(both.sizeHint().width(), plain.sizeHint().width() + 2 * (metrics.ascent() + 6));
        QCOMPARE(both.sizeHint().height(), plain.sizeHint().height());
        both.resize(both.sizeHint());
        // The leading symbol is drawn in the label's white, left of the text.
        const QImage image = both.grab().toImage();
        // The content, symbols and gaps included, is centred, so half of the remaining width is
        // its left edge. The search covers just the ascent-wide square of the leading symbol, so
        // white pixels of the label cannot satisfy it.
        const int left = (both.width() - (metrics.horizontalAdvance(QStringLiteral("Back")) + 2 * (metrics.ascent() + 6))) / 2;
        int white = 0;
        for (int x = left; x < left + metrics.ascent(); ++x)
            for (int y = 0; y < image.height(); ++y)
                white += image.pixelColor(x, y).lightness() > 200;
        QVERIFY(white > 0);
    }

    void looksOfBothKinds()
    {
        PrimaryButton primary(QStringLiteral("Go"));
        PrimaryButton secondary(QStringLiteral("Go"), true);
        const QFontMetrics metrics(primary.font());
        QCOMPARE(primary.sizeHint(), QSize(metrics.horizontalAdvance(QStringLiteral("Go")) + 64, metrics.height() + 28));
        primary.resize(primary.sizeHint());
        secondary.resize(secondary.sizeHint());
        const QImage filled = primary.grab().toImage();
        const QImage outlined = secondary.grab().toImage();
        // Six pixels from the left edge lies in the side padding, before the label begins, so the
        // sample hits the background and no glyph. The 64 added to the width leaves 32 on either
        // side.
        const QPoint inside(6, filled.height() / 2);
        QCOMPARE(filled.pixelColor(inside), QColor(31, 41, 55));
        QVERIFY(outlined.pixelColor(inside) != QColor(31, 41, 55));
        // The middle of the top row is on the outline, which carries the colour that fills the
        // primary kind.
        QCOMPARE(outlined.pixelColor(QPoint(outlined.width() / 2, 0)), QColor(31, 41, 55));
    }
};

class AnimationsTest : public QObject {
    Q_OBJECT
private slots:
    void instantRunsToTheEndAtOnce()
    {
        Animations::setInstant(true);
        QObject owner;
        QVariant last;
        bool finished = false;
        // In instant mode run() returns a false value, having already delivered the end value and
        // called the finish callback. No event loop runs here, so both must happen before it
        // returns.
        QVERIFY(!Animations::run(&owner, 0.0, 1.0, 200, QEasingCurve::InOutQuad,
                                 [&last](const QVariant& value) { last = value; }, [&finished] { finished = true; }));
        QCOMPARE(last.toDouble(), 1.0);
        QVERIFY(finished);
        Animations::setInstant(false);
    }

    void fadeEndsInPlainVisibility()
    {
        Animations::setInstant(false);
        QWidget parent;
        auto* child = new QWidget(&parent);
        // isVisible() is true for a child only while its parent is shown, so the checks below
        // depend on this.
        parent.show();
        Animations::setVisibleFaded(child, false, 50);
        QVERIFY(child->isVisible()); // still fading
        QTRY_VERIFY_WITH_TIMEOUT(child->isHidden(), test::waitLimitMs);
        // The effect used for fading must be gone at the end, not left on the widget at zero
        // opacity.
        QVERIFY(!child->graphicsEffect());
        // A fade in interrupted by a fade out ends hidden, not shown.
        Animations::setVisibleFaded(child, true, 200);
        Animations::setVisibleFaded(child, false, 50);
        QTRY_VERIFY_WITH_TIMEOUT(child->isHidden(), test::waitLimitMs);
        // Barrier: an animation as long as the fade in, started after it, ends after it would have.
        bool barrierDone = false;
        Animations::run(&parent, 0.0, 1.0, 200, QEasingCurve::Linear, [](const QVariant&) {},
                        [&barrierDone] { barrierDone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(barrierDone, test::waitLimitMs);
        // Checked again after the barrier, because the interrupted fade in would have ended later
        // than the fade out and could have shown the child again.
        QVERIFY(child->isHidden());
    }

    void animationDiesWithItsOwner()
    {
        Animations::setInstant(false);
        // Declared outside the inner block so that it outlives the owner: the step callback holds
        // a reference to it.
        int calls = 0;
        {
            QObject owner;
            Animations::run(&owner, 0.0, 1.0, 100, QEasingCurve::Linear, [&calls](const QVariant&) { ++calls; });
        }
        // The count is taken as it stands, not assumed to be zero, since steps may already have
        // been delivered while the owner lived. What matters is that it grows no further.
        const int before = calls;
        // Barrier: an animation as long, started later, has run to its end.
        QObject live;
        bool barrierDone = false;
        Animations::run(&live, 0.0, 1.0, 100, QEasingCurve::Linear, [](const QVariant&) {},
                        [&barrierDone] { barrierDone = true; });
        QTRY_VERIFY_WITH_TIMEOUT(barrierDone, test::waitLimitMs);
        QCOMPARE(calls, before);
    }
};

// Each class has to be registered here. The moc include after the list is needed because the
// Q_OBJECT classes are defined in a source file and not in a header.
CARDORA_TEST(HexColorTest)
CARDORA_TEST(TabAwareTextEditorTest)
CARDORA_TEST(SymbolsTest)
CARDORA_TEST(PrimaryButtonTest)
CARDORA_TEST(AnimationsTest)
#include "ControlsTest.moc"
