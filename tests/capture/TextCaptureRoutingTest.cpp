/*
 * Checks which way TextCaptureService takes to read the selected text and what it does on that
 * way. The lookups (routeFor, the app lists, axErrorName) are called directly. Whole captures run
 * on a CaptureFixture, whose fake workspace, accessibility, keys and pasteboard are set before the
 * call is awaited. These tests compare the result and the log lines and, where the route matters,
 * which fakes were touched, since a wrong route could still give the right text. The LogCapture is
 * made before the call whose lines it is to hold.
 */
#include "CaptureFixture.h"
#include "LogCapture.h"
#include "TestRegistry.h"

#include "capture/TextCaptureService.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

using Route = TextCaptureService::Route;
// The route column is stored in a QVariant and fetched back by its type, so Qt's meta-type system
// has to know the enum.
Q_DECLARE_METATYPE(TextCaptureService::Route)

class TextCaptureRoutingTest : public QObject {
    Q_OBJECT
private slots:
    // The rows fix how exact a match must be. Microsoft bundles and names match in any case, and a
    // listed name is enough when the bundle is not listed. Names on the clipboard list need their
    // exact case: "Google Chrome" goes to the clipboard, "google chrome" to accessibility.
    void routing_data()
    {
        QTest::addColumn<QString>("name");   // "-" for none
        QTest::addColumn<QString>("bundle"); // "-" for none
        QTest::addColumn<Route>("route");
        QTest::newRow("word by bundle, other case") << "Word" << "COM.Microsoft.Word" << Route::Microsoft;
        QTest::newRow("teams2 by bundle") << "-" << "com.microsoft.teams2" << Route::Microsoft;
        QTest::newRow("unlisted bundle, listed name") << "Microsoft EXCEL" << "org.example" << Route::Microsoft;
        QTest::newRow("chrome by name") << "Google Chrome" << "-" << Route::ClipboardList;
        QTest::newRow("chrome name other case") << "google chrome" << "-" << Route::Accessibility;
        // On Linux the bundle field carries the window class, which leads to a listed name even
        // where the app's own name is spelt otherwise.
        QTest::newRow("chrome window class") << "Google-chrome" << "google-chrome" << Route::ClipboardList;
        QTest::newRow("vs code class") << "Code" << "code" << Route::ClipboardList;
        QTest::newRow("code lower case") << "code" << "-" << Route::Accessibility;
        QTest::newRow("obsidian class") << "obsidian" << "obsidian" << Route::ClipboardList;
        QTest::newRow("discord class") << "discord" << "discord" << Route::ClipboardList;
        QTest::newRow("brave class") << "Brave-browser" << "brave-browser" << Route::ClipboardList;
        // A name that starts with Microsoft is not enough for the Microsoft route: this browser
        // goes by the clipboard list like the others.
        QTest::newRow("edge class") << "Microsoft-edge" << "microsoft-edge" << Route::ClipboardList;
        QTest::newRow("native app") << "Gedit" << "gedit" << Route::Accessibility;
        QTest::newRow("nameless") << "-" << "-" << Route::Accessibility;
    }

    void routing()
    {
        QFETCH(QString, name);
        QFETCH(QString, bundle);
        QFETCH(Route, route);
        // A QString column cannot hold a missing value, so the dash becomes nullopt here. An empty
        // string would be another input: a name that is there but empty.
        auto app = FakeWorkspace::app(name == "-" ? std::nullopt : std::optional(name),
                                      bundle == "-" ? std::nullopt : std::optional(bundle));
        QCOMPARE(TextCaptureService::routeFor(app), route);
    }

    void listsKeepTheirEntries()
    {
        // Sizes and end entries are pinned, so a deliberate change to a list needs its numbers
        // changed here too.
        QCOMPARE(TextCaptureService::clipboardOnlyAppNames().size(), 20);
        QCOMPARE(TextCaptureService::clipboardOnlyAppNames().first(), "Safari");
        QCOMPARE(TextCaptureService::clipboardOnlyAppNames().last(), "Notion");
        QCOMPARE(TextCaptureService::microsoftBundleIdentifiers().size(), 7);
        QCOMPARE(TextCaptureService::microsoftAppNames().size(), 6);
        // Every Linux class leads to a listed name.
        for (const QString& name : TextCaptureService::linuxWindowClasses())
            QVERIFY2(TextCaptureService::clipboardOnlyAppNames().contains(name), qPrintable(name));
    }

    // -25215 lies just past the last named code and 1 is positive. Both must come out as unknown
    // with the number kept, so that a log line still tells which error it was.
    void errorNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "success";
        QTest::newRow("-25200") << -25200 << "failure";
        QTest::newRow("-25204") << -25204 << "cannotComplete";
        QTest::newRow("-25205") << -25205 << "attributeUnsupported";
        QTest::newRow("-25211") << -25211 << "apiDisabled";
        QTest::newRow("-25212") << -25212 << "noValue";
        QTest::newRow("-25214") << -25214 << "notEnoughPrecision";
        QTest::newRow("-25215") << -25215 << "unknown(-25215)";
        QTest::newRow("1") << 1 << "unknown(1)";
    }

    void errorNames()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(TextCaptureService::axErrorName(code), name);
    }

    void noFrontmostApplication()
    {
        // No app is set as frontmost, so there is no process to ask: no key is pressed and
        // accessibility is not queried, although the last log line is worded like a native app's
        // empty answer.
        CaptureFixture f;
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedText()), std::nullopt);
        QVERIFY(log.contains("🎯 Active app: unknown"));
        QVERIFY(log.contains("⚠️ Could not get frontmost application"));
        QVERIFY(log.contains("📝 No text selected (native app, Accessibility API returned nil)"));
        QVERIFY(f.keys.calls.isEmpty());
        QVERIFY(f.accessibility.askedFor.isEmpty());
    }

    void accessibilityReturnsTheSelectionUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("analysis");
        // Two spaces, a newline and a space make 4 characters, and the one newline makes 2 lines.
        // White space is a selection too and must not be trimmed to nothing.
        QTest::newRow("white space only") << "  \n " << "📊 Text analysis: 4 chars, 2 lines, newlines: true, CR: false";
        // CR LF is one character, as the user sees it.
        QTest::newRow("crlf") << "a\nb\r\nc" << "📊 Text analysis: 5 chars, 3 lines, newlines: true, CR: true";
    }

    void accessibilityReturnsTheSelectionUnchanged()
    {
        QFETCH(QString, text);
        QFETCH(QString, analysis);
        CaptureFixture f;
        f.workspace.frontmost = FakeWorkspace::app("Gedit", "gedit", 77);
        f.accessibility.selection = FakeAccessibility::selected(text);
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedText()), std::optional(text));
        QVERIFY(log.contains("🎯 Target app: Gedit (PID: 77)"));
        // The QString of the crlf row has a size of 6 where the log must say 5, so the count
        // cannot come from size().
        QVERIFY(log.contains(analysis));
        QVERIFY(log.contains("✅ Got text via Accessibility API (instant): "));
        QCOMPARE(f.accessibility.askedFor.size(), 1);
        QVERIFY(f.keys.calls.isEmpty());
    }

    void failingQueryDoesNotFallBackToTheClipboard()
    {
        CaptureFixture f;
        f.workspace.frontmost = FakeWorkspace::app("Gedit");
        // A failed query ends the capture. A fallback would press the copy keys and change the
        // user's clipboard, so both records must stay empty.
        f.accessibility.selection.selectedTextError = -25205;
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedText()), std::nullopt);
        QVERIFY(log.contains("🔍 AXSelectedText query result: -25205 (attributeUnsupported)"));
        QVERIFY(log.contains("❌ AXSelectedText query failed: attributeUnsupported"));
        QVERIFY(f.keys.calls.isEmpty());
        QCOMPARE(f.pasteboard.changes, 0);
    }

    void diagnosticsOfTheFocusedElement()
    {
        CaptureFixture f;
        f.workspace.frontmost = FakeWorkspace::app("Gedit");
        // Twenty fillers and AXSelectedText make 21 attributes. The log lists only the first 15,
        // but the presence check has to search them all: AXSelectedText is the last and is still
        // reported as YES.
        for (int i = 1; i <= 20; ++i)
            f.accessibility.selection.attributeNames.append(QStringLiteral("Attr%1").arg(i));
        f.accessibility.selection.attributeNames.append("AXSelectedText");
        // A null text with no error set is a query that succeeds without a selection, which is
        // logged apart from a failed one.
        f.accessibility.selection.selectedText = QString();
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedTextViaAccessibility()), std::nullopt);
        QVERIFY(log.contains("📋 Focused element has 21 attributes:"));
        QVERIFY(log.contains("   15. Attr15"));
        QVERIFY(!log.contains("   16. Attr16"));
        QVERIFY(log.contains("🔍 Has 'AXSelectedText' attribute: YES ✅"));
        QVERIFY(log.contains("🔍 Has 'AXValue' attribute: NO"));
        QVERIFY(log.contains("⚠️ AXSelectedText query succeeded but returned empty/nil (no text selected)"));

        // Clears the attributes and the text of the first half, so that the focused element's own
        // error is what the second call meets.
        f.accessibility.selection = {};
        f.accessibility.selection.elementError = -25212;
        log.clear();
        QCOMPARE(await(f.service.getSelectedTextViaAccessibility()), std::nullopt);
        QVERIFY(log.contains("⚠️ Could not get focused element (error: -25212)"));
    }

    void missingTrustStillTriesTheClipboardRoute()
    {
        CaptureFixture f;
        // Without trust the accessibility route gives up before it asks anything, while the
        // clipboard route goes on to a result.
        f.accessibility.trusted = false;
        LogCapture log;
        f.workspace.frontmost = FakeWorkspace::app("Gedit");
        QCOMPARE(await(f.service.getSelectedText()), std::nullopt);
        QVERIFY(log.contains("❌ ERROR: Accessibility permissions NOT granted!"));
        QVERIFY(log.contains("❌ ACCESSIBILITY PERMISSION DENIED!"));
        QVERIFY(f.accessibility.askedFor.isEmpty());

        f.workspace.frontmost = FakeWorkspace::app("Slack", "slack");
        // Plays the app's answer to the copy keys: the text reaches the pasteboard only if the
        // service presses them.
        f.keys.onCopy = [&] { f.pasteboard.setTextFromOutside("hello"); };
        log.clear();
        QCOMPARE(await(f.service.getSelectedText()), std::optional<QString>("hello"));
        QVERIFY(log.contains("📋 App requires clipboard method (known whitespace issues), skipping Accessibility API..."));
        QVERIFY(log.contains("✅ Got text via clipboard: 5 chars"));
        QVERIFY(f.accessibility.askedFor.isEmpty());
    }

    void microsoftRouteLogsAndFailsWithoutAccessibility()
    {
        CaptureFixture f;
        f.workspace.frontmost = FakeWorkspace::app("Microsoft Word");
        // A selection lies ready here, so a nullopt result shows that the Microsoft route did not
        // turn to accessibility. No onCopy is set, so the copy keys bring no text.
        f.accessibility.selection = FakeAccessibility::selected("not asked");
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedText()), std::nullopt);
        QVERIFY(log.contains(
            "📋 Microsoft app detected (Microsoft Word / unknown.bundle.id) - using clipboard fallback for reliable capture"));
        QVERIFY(log.contains("⚠️ Clipboard fallback failed for Microsoft app: Microsoft Word"));
        QVERIFY(f.accessibility.askedFor.isEmpty());
    }
};

CARDORA_TEST(TextCaptureRoutingTest)
#include "TextCaptureRoutingTest.moc"
