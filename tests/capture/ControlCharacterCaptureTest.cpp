/*
 * Runs a table of selected strings through the capture twice, once through the accessibility fake
 * and once through a faked copy into the pasteboard, and compares what comes out. The data
 * function crosses the two road names with the cases; the test function sets up the fakes for the
 * named road, awaits the service, then checks the text, the log and which fakes were used.
 */
#include "CaptureFixture.h"
#include "LogCapture.h"
#include "TestRegistry.h"

#include "capture/TextCaptureService.h"

#include <QTest>

#include <string_view>

using namespace cardora;
using namespace cardora::test;
using namespace std::string_view_literals;

namespace {
// Embedded NULs included.
QString text(std::u16string_view chars) { return QString::fromUtf16(chars.data(), qsizetype(chars.size())); }
} // namespace

// Copied text comes from terminals, PDFs and owners that may be hostile:
// what the capture hands on has no control characters but tab and line
// breaks, whichever road it came by.
class ControlCharacterCaptureTest : public QObject {
    Q_OBJECT
private slots:
    void controlCharactersAreDroppedOnEveryRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("captured"); // empty: nothing captured

        // The sv literals carry their length, so text() keeps NULs: "nul\0inside\0" has 11 units,
        // of which 9 are expected back. "\x01" stands apart from "alert" because the "a" would
        // otherwise be read as one more hex digit of the escape.
        const struct {
            const char* name;
            QString selected;
            QString captured;
        } cases[] = {
            {"NUL inside", text(u"nul\0inside\0"sv), "nulinside"},
            {"C0 and a terminal's colour escape", text(u"\x01" "alert\x1b[31m red\x1b[0m\x07"sv),
             "alert[31m red[0m"},
            {"DEL", text(u"de\x7fl"sv), "del"},
            {"C1", text(u"a\u0080b\u009Bc\u009Fd"sv), "abcd"},
            {"tab and line breaks kept", text(u"one\ttwo\nthree\r\nfour\rfive"sv),
             text(u"one\ttwo\nthree\r\nfour\rfive"sv)},
            {"vertical tab, form feed and next line break lines", text(u"one\vtwo\fthree\u0085four"sv),
             "one\ntwo\nthree\nfour"},
            {"emoji, CJK, marks and separators kept", text(u"👩‍🔬 光合作用 e\u0301 a\u2028b \u200Dc \uFEFF \u00A0"sv),
             text(u"👩‍🔬 光合作用 e\u0301 a\u2028b \u200Dc \uFEFF \u00A0"sv)},
            {"nothing but control characters", text(u"\0\x01\x1b\x7f\u0090"sv), QString()},
        };
        for (const char* road : {"accessibility", "clipboard"})
            for (const auto& row : cases)
                QTest::addRow("%s: %s", road, row.name) << QString::fromLatin1(road) << row.selected << row.captured;
    }

    void controlCharactersAreDroppedOnEveryRoad()
    {
        QFETCH(QString, road);
        QFETCH(QString, selected);
        QFETCH(QString, captured);
        CaptureFixture f;
        if (road == "accessibility") {
            f.workspace.frontmost = FakeWorkspace::app("Gedit", "gedit");
            f.accessibility.selection = FakeAccessibility::selected(selected);
        } else {
            // With this application in front the capture must go straight to the copy; the count
            // of accessibility requests below has to stay 0.
            f.workspace.frontmost = FakeWorkspace::app("Google-chrome", "google-chrome");
            f.pasteboard.setTextFromOutside("old text");
            // The pasteboard holds other text until the copy keys are sent, so the selection can
            // only be captured by way of the copy.
            f.keys.onCopy = [&f, selected] { f.pasteboard.setTextFromOutside(selected); };
        }
        LogCapture log;
        const std::optional<QString> text = await(f.service.getSelectedText());
        // A selection of nothing but control characters must give nullopt, not an empty string.
        QCOMPARE(text.has_value(), !captured.isEmpty());
        if (text)
            QCOMPARE(*text, captured);
        else
            QVERIFY(log.contains(road == "accessibility" ? "📝 No text selected" : "❌ Clipboard method failed"));
        QCOMPARE(f.accessibility.askedFor.size(), road == "accessibility" ? 1 : 0);
        QCOMPARE(f.keys.calls.isEmpty(), road == "accessibility");
    }
};

CARDORA_TEST(ControlCharacterCaptureTest)
#include "ControlCharacterCaptureTest.moc"
