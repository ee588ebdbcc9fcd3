/*
 * Captures selected text from live X11 windows and checks both the text and the road it came by:
 * the focused object over AT-SPI, the PRIMARY selection, the clipboard, or a widget of our own.
 * The tests put a helper process, a real program or a widget in front, wait until it is frontmost
 * and its selection is in place, then ask a Capture for the text and look for the log line that
 * belongs to the road. PRIMARY, the clipboard and the active window belong to the whole display
 * and outlive a single test, so a test sets up those it depends on. Where AT-SPI matters, the
 * tracker has to be listening before the window starts, or the focus announcement is missed.
 */
#include "AsyncWait.h"
#include "HelperProcess.h"
#include "RealProgram.h"
#include "LogCapture.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "capture/TextCaptureService.h"
#include "platform/x11/X11Accessibility.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Workspace.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScopeGuard>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <memory>
#include <string_view>

using namespace cardora;
using namespace cardora::test;
using namespace std::string_view_literals;

namespace {
// The X11 platform and a capture service on it.
struct Capture {
    // Declared before the service, which is built from its parts: members are constructed in this
    // order and destroyed in reverse, so the parts exist for the service's whole life.
    Platform platform = X11Platform::create();
    TextCaptureService service{*platform.accessibility, *platform.workspace, *platform.pasteboard,
                               *platform.syntheticKeys};

    // Runs the event loop until the capture ends, so timers, sockets and our own windows go on
    // being served meanwhile.
    std::optional<QString> selectedText() { return await(service.getSelectedText()); }
    // The cast is unchecked and relies on X11Platform::create() giving an X11Accessibility;
    // onAnXServerTheX11SetIsChosen checks that type for the platform choose() gives.
    AtspiFocusTracker& tracker() { return static_cast<X11Accessibility&>(*platform.accessibility).focusTracker(); }
};

// The copy's waits as a loaded machine needs them: the owner has seconds,
// not a few hundred milliseconds, to answer the copy key. What arrives is
// the point here, not how soon.
class PatientClock : public CaptureClock {
public:
    static constexpr int slower = 50;
    // Time runs fifty times slower for whoever reads this clock: a deadline 200 ms ahead is
    // reached after 200 * 50 = 10000 ms of real time.
    qint64 nowMs() override { return CaptureClock::nowMs() / slower; }
    QCoro::Task<void> sleep(int ms) override
    {
        // The pause between reads is stretched by the same factor, so the number of reads that fit
        // before a deadline stays about the same and the longer wait does not turn into fifty
        // times as many. A sleep of another length keeps its real duration.
        return CaptureClock::sleep(ms == TextCaptureService::readPauseMs ? ms * slower : ms);
    }
};

// The file lies in the caller's temporary directory, which has to outlive the program that opens
// it: the tests declare the directory first, so the program is killed before the folder is
// removed.
QString textFile(QTemporaryDir& dir, const QString& text)
{
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
    return path;
}

// Embedded NULs included.
QString text(std::u16string_view chars) { return QString::fromUtf16(chars.data(), qsizetype(chars.size())); }

// Reads whatever client owns PRIMARY at the moment, not a given window, so tests compare it with a
// text that the program under test alone should have selected.
QString primaryText() { return QGuiApplication::clipboard()->text(QClipboard::Selection); }

// Another X client's clipboard: our own clipboard as a helper process owns it.
const QMimeData* clipboardData() { return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard); }
} // namespace

class SelectionX11Test : public QObject {
    Q_OBJECT
private slots:
    // Goes through choose(), where the other tests call create(): this is the check that the
    // selection made at run time ends at the X11 parts, and that they are usable on this display.
    void onAnXServerTheX11SetIsChosen()
    {
        Platform platform = X11Platform::choose();
        QVERIFY(dynamic_cast<X11Accessibility*>(platform.accessibility.get()));
        QVERIFY(platform.accessibility->isTrusted());
        // The handler is never exercised here; the test asks that the tap was created and is
        // enabled.
        auto tap = platform.keyboardTaps([](const KeyEvent&) { return true; });
        QVERIFY(tap && tap->isEnabled());
    }

    void primaryOfTheFrontmostProcessIsCaptured()
    {
        HelperProcess window("selection_window", {"Gedit", "photosynthesis", "select", "primary"});
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());
        // Name and identifier differ in case: the window called Gedit is known by the identifier
        // gedit.
        const auto app = X11Workspace().frontmostApplication();
        QCOMPARE(app->localizedName, std::optional<QString>("Gedit"));
        QCOMPARE(app->bundleIdentifier, std::optional<QString>("gedit"));

        Capture capture;
        // Created right before the capture, so the log lines checked below come from this capture
        // and not from the set-up.
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::optional<QString>("photosynthesis"));
        // The count is that of the text: photosynthesis has 14 characters.
        QVERIFY(log.contains("✅ Got text via Accessibility API (instant): 14 chars"));
    }

    void selectionIsReadThroughAtspiFirst()
    {
        Capture capture;
        // A focus announced before the tracker listens is not heard, so this wait stands ahead of
        // starting the window.
        QTRY_VERIFY_WITH_TIMEOUT(capture.tracker().listening(), waitLimitMs);
        auto environment = QProcessEnvironment::systemEnvironment();
        // Makes Qt in the helper turn its accessibility on without waiting for an assistive
        // program to ask for it.
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        HelperProcess window("selection_window", {"Gedit", "chlorophyll", "select", "decoy"}, environment);
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());
        LogCapture log;
        // The application may take a moment to announce its focus.
        QTRY_VERIFY_WITH_TIMEOUT(capture.tracker().focusedObject(window.pid()), waitLimitMs);
        // Selecting again makes the helper announce its selection at a time when its focused
        // object is already known to the tracker.
        window.tell("reselect");
        QVERIFY(window.waitForLine("reselected"));
        // Once its announcement is in, the selection is the focused object's.
        QTRY_COMPARE_WITH_TIMEOUT(capture.selectedText(), std::optional<QString>("chlorophyll"), waitLimitMs);
        // Tells the road: the text has to come from the accessibility attribute, not from a
        // selection owner that happens to hold the same words.
        QVERIFY(log.contains("🔍 Has 'AXSelectedText' attribute: YES ✅"));
    }

    void mousepadSelectionThroughAtspi()
    {
        Capture capture;
        QTRY_VERIFY_WITH_TIMEOUT(capture.tracker().listening(), waitLimitMs);
        QTemporaryDir dir;
        RealProgram mousepad("mousepad", {"--disable-server", textFile(dir, "light reactions")});
        QVERIFY(mousepad.waitUntilFrontmost());
        // Being frontmost is not enough, since mousepad's accessibility bridge may start after its
        // window took the focus. The window is made to lose and retake the focus until the tracker
        // knows an object of this process.
        QVERIFY(mousepad.focusAnnouncedUntil([&] { return bool(capture.tracker().focusedObject(mousepad.pid())); }));
        QVERIFY(xdotool({"key", "ctrl+a"}));
        // PRIMARY is ours, so only the focused object can tell the selection.
        QGuiApplication::clipboard()->setText("decoy", QClipboard::Selection);
        LogCapture log;
        // Asked again until it fits, because mousepad handles ctrl+a and announces the new
        // selection in its own time after xdotool has returned.
        QTRY_COMPARE_WITH_TIMEOUT(capture.selectedText(), std::optional<QString>("light reactions"), waitLimitMs);
        QVERIFY(log.contains("✅ Got text via Accessibility API (instant): 15 chars"));
    }

    void silentOrGoneFocusedObjectFallsBackToPrimary_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("silent") << "silent";
        QTest::newRow("gone") << "gone";
    }

    // Two ways for the accessibility road to fail although an object is known to have the focus.
    // In both, the capture has to come back with the PRIMARY text instead of nothing.
    void silentOrGoneFocusedObjectFallsBackToPrimary()
    {
        QFETCH(QString, mode);
        Capture capture;
        QTRY_VERIFY_WITH_TIMEOUT(capture.tracker().listening(), waitLimitMs);
        HelperProcess app("atspi_pretender", {mode, "fallback words"});
        QVERIFY(app.waitForLine("ready"));
        QVERIFY(app.waitUntilFrontmost());
        // The path is compared as well as the process, so the capture starts with exactly the
        // pretender's object as the focused one.
        QTRY_VERIFY_WITH_TIMEOUT(capture.tracker().focusedObject(app.pid())
                                     && capture.tracker().focusedObject(app.pid())->path == "/org/cardora/test/focused", waitLimitMs);
        QCOMPARE(capture.selectedText(), std::optional<QString>("fallback words"));
        // Shows that the silent object was really asked before the fallback; without this the row
        // would also pass if AT-SPI had been skipped. An object that is gone cannot report a
        // question, so that row has no such check.
        if (mode == "silent")
            QVERIFY(app.waitForLine("asked:GetNSelections"));
    }

    // A toolkit claims PRIMARY for each new selection; the focused object's
    // answer counts as older only when PRIMARY was claimed after the object
    // last announced a focus or selection change.
    void primaryClaimedAfterTheAnswerIsTheNewerSelection_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QByteArray>("primary");
        QTest::addColumn<bool>("announcedAfterTheClaim");
        QTest::addColumn<QString>("captured");
        // Three cases of who is right: a later claim with other words wins; a later claim that
        // differs in white space alone counts as the same selection, so the object's two blanks
        // survive; an announcement after the claim makes the object's answer the newer one.
        QTest::newRow("claimed after the answer") << "old words" << QByteArray("new words") << false << "new words";
        QTest::newRow("one selection in other spacing")
            << "light  reactions" << QByteArray("light reactions") << false << "light  reactions";
        QTest::newRow("selection announced after the claim")
            << "selected words" << QByteArray("left over") << true << "selected words";
    }

    void primaryClaimedAfterTheAnswerIsTheNewerSelection()
    {
        QFETCH(QString, answer);
        QFETCH(QByteArray, primary);
        QFETCH(bool, announcedAfterTheClaim);
        QFETCH(QString, captured);
        Capture capture;
        QTRY_VERIFY_WITH_TIMEOUT(capture.tracker().listening(), waitLimitMs);
        HelperProcess app("atspi_answerer", {answer});
        QVERIFY(app.waitForLine("ready"));
        QVERIFY(app.waitUntilFrontmost());
        // Looked up anew at each call, since the tracker's focused object can change while the
        // helper's announcements are still arriving.
        const auto pretended = [&] {
            const auto object = capture.tracker().focusedObject(app.pid());
            return object && object->path == "/org/cardora/test/focused";
        };
        QTRY_VERIFY_WITH_TIMEOUT(pretended(), waitLimitMs);
        app.tell("quiet");
        QVERIFY(app.waitForLine("quiet"));
        // Its answer comes after every announcement it made before it.
        const auto object = capture.tracker().focusedObject(app.pid());
        // Used as a barrier: the reply cannot overtake announcements sent earlier on the same
        // connection, so once it is here the tracker has seen them, and the claim that follows is
        // certain to be the later event.
        QCOMPARE(await(capture.tracker().selectionOf(*object, 5000)).text, answer);
        QVERIFY(pretended());

        app.tell("claim " + primary);
        QVERIFY(app.waitForLine("claimed"));
        if (announcedAfterTheClaim) {
            app.tell("select");
            QVERIFY(app.waitForLine("selected"));
            // The same barrier for the new announcement: without it the capture could run before
            // the tracker has heard of the selection and take PRIMARY for the newer one.
            QCOMPARE(await(capture.tracker().selectionOf(*object, 5000)).text, answer);
        }
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::optional<QString>(captured));
        // The warning belongs to the case where PRIMARY replaced the answer. In the first row "new
        // words" differs from "old words", so it must appear; in the other two the captured text
        // is the answer and it must not.
        QCOMPARE(log.contains("⚠️ The focused object's selection is older than PRIMARY"), captured != answer);
    }

    void mousepadSelectionThroughPrimaryWithoutTheBridge()
    {
        Capture capture;
        QTRY_VERIFY_WITH_TIMEOUT(capture.tracker().listening(), waitLimitMs);
        QTemporaryDir dir;
        RealProgram mousepad("mousepad", {"--disable-server", textFile(dir, "dark reactions")},
                             RealProgram::environment(false));
        QVERIFY(mousepad.waitUntilFrontmost());
        // Waits for PRIMARY itself, which proves both that mousepad took the keys and that it owns
        // the selection the capture is about to read.
        QVERIFY(typeUntil({"ctrl+a"}, [] { return primaryText() == "dark reactions"; }));
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::optional<QString>("dark reactions"));
        // Confirms the premise: with the bridge off the tracker knows no object of this process,
        // so the text can only have come through PRIMARY.
        QVERIFY(!capture.tracker().focusedObject(mousepad.pid()));
    }

    // PRIMARY keeps its text when another program comes to the front. Mousepad still owns "left
    // over" while zenity is frontmost, so returning it would hand the user words from a window
    // they are not looking at.
    void stalePrimaryOfAnotherRealProgramIsRefused()
    {
        Capture capture;
        QTemporaryDir dir;
        RealProgram mousepad("mousepad", {"--disable-server", textFile(dir, "left over")},
                             RealProgram::environment(false));
        QVERIFY(mousepad.waitUntilFrontmost());
        QVERIFY(typeUntil({"ctrl+a"}, [] { return primaryText() == "left over"; }));
        RealProgram zenity("zenity", {"--progress", "--pulsate", "--text=Working"}, RealProgram::environment(false));
        QVERIFY(zenity.waitUntilFrontmost());
        LogCapture log;
        // The capture must end with no text at all, since the one selection on the display belongs
        // to a process that is not in front.
        QCOMPARE(capture.selectedText(), std::nullopt);
        QVERIFY(log.contains("📝 No text selected"));
    }

    void clipboardRouteInARealProgramRestoresGtkText()
    {
        Capture capture;
        QTemporaryDir dir;
        // The user's clipboard: text copied in a GTK program, which owns it.
        RealProgram mousepad("mousepad", {"--disable-server", textFile(dir, "copied earlier")},
                             RealProgram::environment(false));
        QVERIFY(mousepad.waitUntilFrontmost());
        // Both keys are repeated until the clipboard has the text: a ctrl+c that arrives before
        // the selection exists copies nothing, and repeating ctrl+a first makes the next try
        // complete.
        QVERIFY(typeUntil({"ctrl+a", "ctrl+c"}, [] { return QGuiApplication::clipboard()->text() == "copied earlier"; }));

        // The window class Code is one the service handles by the clipboard method, so a plain GTK
        // entry takes the road meant for such programs.
        RealProgram zenity("zenity", {"--entry", "--class=Code", "--entry-text=captured words"},
                           RealProgram::environment(false));
        QVERIFY(zenity.waitUntilFrontmost());
        // The entry's text shows up in PRIMARY once it is selected; a copy key sent earlier would
        // find nothing to copy.
        QTRY_COMPARE_WITH_TIMEOUT(primaryText(), QStringLiteral("captured words"), waitLimitMs);
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::optional<QString>("captured words"));
        QVERIFY(log.contains("📋 App requires clipboard method"));
        QVERIFY(log.contains("📋 Saved old clipboard: 'copied earlier'"));
        // The text is returned before the old clipboard is put back, so right after the capture
        // the restore is still outstanding and the event loop has to turn for it to happen.
        QVERIFY(capture.service.hasPendingRestore());
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("♻️ Restored old clipboard content"), waitLimitMs);
        QCOMPARE(QGuiApplication::clipboard()->text(), "copied earlier");
    }

    // When the old clipboard already holds the captured words, putting it back would change
    // nothing for the user, so no restore may be left waiting.
    void gtkTextEqualToTheCaptureQueuesNoRestore()
    {
        Capture capture;
        QTemporaryDir dir;
        RealProgram mousepad("mousepad", {"--disable-server", textFile(dir, "same words")},
                             RealProgram::environment(false));
        QVERIFY(mousepad.waitUntilFrontmost());
        QVERIFY(typeUntil({"ctrl+a", "ctrl+c"}, [] { return QGuiApplication::clipboard()->text() == "same words"; }));

        RealProgram zenity("zenity", {"--entry", "--class=Code", "--entry-text=same words"},
                           RealProgram::environment(false));
        QVERIFY(zenity.waitUntilFrontmost());
        QTRY_COMPARE_WITH_TIMEOUT(primaryText(), QStringLiteral("same words"), waitLimitMs);
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::optional<QString>("same words"));
        // Equal texts could also mean that the copy never arrived. The log line shows that the
        // service noticed the match and still gave the words as its result.
        QVERIFY(log.contains("(matches old clipboard: true)"));
        QVERIFY(!capture.service.hasPendingRestore());
    }

    void clipboardRouteRestoresAnImageOfAnotherClient()
    {
        Capture capture;
        HelperProcess owner("image_owner", {});
        QVERIFY(owner.waitForLine("ready"));
        QTRY_VERIFY_WITH_TIMEOUT(clipboardData() && clipboardData()->hasImage(), waitLimitMs);
        // Taken before the capture, while the owner's picture is still on the clipboard, and
        // brought to one pixel format so the later comparisons depend on the pixels and not on how
        // each decoder stores them.
        const QImage image = qvariant_cast<QImage>(clipboardData()->imageData()).convertToFormat(QImage::Format_RGB32);

        RealProgram zenity("zenity", {"--entry", "--class=Code", "--entry-text=label text"},
                           RealProgram::environment(false));
        QVERIFY(zenity.waitUntilFrontmost());
        // Its entry has the text selected once it is ready for the copy keys.
        QTRY_COMPARE_WITH_TIMEOUT(primaryText(), QStringLiteral("label text"), waitLimitMs);
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::optional<QString>("label text"));
        // The clipboard held a picture and no text, so the saved text is reported as nil although
        // there is something to restore.
        QVERIFY(log.contains("📋 Saved old clipboard: 'nil'"));
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("♻️ Restored old clipboard content"), waitLimitMs);
        // Put back as the owner's PNG, and as a BMP written from that PNG
        // on a worker, offered once written.
        QVERIFY(clipboardData() && clipboardData()->hasFormat(QStringLiteral("image/png")));
        // Decoded explicitly as PNG, so the bytes have to be what the type promises; PNG loses
        // nothing, and the pixels must match exactly.
        QCOMPARE(QImage::fromData(clipboardData()->data(QStringLiteral("image/png")), "PNG")
                     .convertToFormat(QImage::Format_RGB32),
                 image);
        // Looks at the offered formats first: until the worker is done the type is absent, and
        // reading its data then would give an empty picture.
        QTRY_VERIFY_WITH_TIMEOUT(clipboardData() && clipboardData()->formats().contains(QStringLiteral("image/bmp")),
                                 waitLimitMs);
        QCOMPARE(QImage::fromData(clipboardData()->data(QStringLiteral("image/bmp")), "BMP")
                     .convertToFormat(QImage::Format_RGB32),
                 image);
    }

    // The user's clipboard is owned by a program that stopped answering: the
    // capture gives up within its time-out while the event loop turns, and
    // the clipboard stays the user's.
    void aStoppedClipboardOwnerCostsTheCaptureNotTheWindow()
    {
        QProcess xclip;
        // With -quiet xclip stays in the foreground instead of forking, so processId() is the
        // process that owns the clipboard and the signals below reach the right one.
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"),
                                              QStringLiteral("clipboard"), QStringLiteral("-i")});
        QVERIFY2(xclip.waitForStarted(), "xclip is missing (scripts/install-deps)");
        xclip.write("the user's words");
        xclip.closeWriteChannel();
        // Makes sure xclip owns the clipboard and has served it once before it is stopped; stopped
        // too early, it might never have become the owner.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("the user's words"), waitLimitMs);
        // A stopped process keeps its X connection and stays the owner, but answers no request: to
        // the capture it looks like a program that hangs.
        QCOMPARE(::kill(pid_t(xclip.processId()), SIGSTOP), 0);
        // A failed check returns from the test at once, and this still lets xclip run again on
        // that way out.
        auto resume = qScopeGuard([&xclip] { ::kill(pid_t(xclip.processId()), SIGCONT); });

        HelperProcess window("selection_window", {"Code", "selected words", "select"});
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());

        Capture capture;
        LogCapture log;
        bool capturing = true;
        int ticksWhileCapturing = 0;
        QTimer ticks;
        ticks.setInterval(5);
        // Ticks count only while the flag is set, so a count above zero proves that the event loop
        // turned during the capture and a window would have stayed responsive.
        connect(&ticks, &QTimer::timeout, this, [&] { ticksWhileCapturing += capturing ? 1 : 0; });
        ticks.start();
        const std::optional<QString> text = capture.selectedText();
        capturing = false;
        // Without the old contents in hand the copy could not be undone, so the capture gives up
        // its text rather than the user's clipboard.
        QCOMPARE(text, std::nullopt);
        QVERIFY(ticksWhileCapturing > 0);
        QVERIFY(log.contains("⚠️ Clipboard owner did not answer - clipboard left untouched"));
        QVERIFY(log.contains("⚠️ Clipboard method failed for Code"));
        QVERIFY(!capture.service.hasPendingRestore());

        // Still xclip's, with the user's words.
        QVERIFY(!QGuiApplication::clipboard()->ownsClipboard());
        // The guard is switched off because the next line wakes xclip and checks that the signal
        // was delivered.
        resume.dismiss();
        QCOMPARE(::kill(pid_t(xclip.processId()), SIGCONT), 0);
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("the user's words"), waitLimitMs);
        xclip.kill();
        xclip.waitForFinished();
    }

    // The same rule as with the real programs, here with helper windows whose names and texts are
    // fixed: PRIMARY counts only when its owner is the frontmost process.
    void stalePrimaryOfAnotherProcessIsNotCaptured()
    {
        HelperProcess stale("selection_window", {"Gedit", "left over", "primary"});
        QVERIFY(stale.waitForLine("ready"));
        QVERIFY(stale.waitUntilFrontmost());
        HelperProcess front("selection_window", {"Mousepad", "nothing selected"});
        QVERIFY(front.waitForLine("ready"));
        QVERIFY(front.waitUntilFrontmost());

        Capture capture;
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::nullopt);
        QVERIFY(log.contains("📝 No text selected"));
    }

    void ownWindowSelectionIsReadFromTheWidget()
    {
        QLineEdit field;
        field.setText("our own words");
        field.show();
        field.activateWindow();
        field.setFocus();
        // Position 4, length 3: in "our own words" the characters 0 to 3 are "our" and a blank, so
        // the selection is "own".
        field.setSelection(4, 3);
        // The window manager grants activation some time after the request, and the own-window
        // road depends on our process being the frontmost one.
        QTRY_VERIFY_WITH_TIMEOUT(X11Workspace().frontmostApplication()
                                     && X11Workspace().frontmostApplication()->processIdentifier
                                            == QCoreApplication::applicationPid(), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == &field, waitLimitMs);
        Capture capture;
        QCOMPARE(capture.selectedText(), std::optional<QString>("own"));
    }

    // A line selected in one of our windows just before the hot key, with the
    // focus elsewhere or the selection not yet seen by the focused widget: the
    // PRIMARY selection we own still has it.
    void ownPrimaryIsReadWhenTheFocusedWidgetHasNoSelection_data()
    {
        QTest::addColumn<bool>("focusOnAButton");
        QTest::newRow("a button has the focus") << true;
        QTest::newRow("a field without selection has the focus") << false;
    }

    void ownPrimaryIsReadWhenTheFocusedWidgetHasNoSelection()
    {
        QFETCH(bool, focusOnAButton);
        QWidget window;
        auto* field = new QLineEdit(QStringLiteral("other words"), &window);
        auto* button = new QPushButton(QStringLiteral("Next"), &window);
        button->move(0, 40);
        window.show();
        window.activateWindow();
        QWidget* focus = focusOnAButton ? static_cast<QWidget*>(button) : field;
        focus->setFocus();
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == focus, waitLimitMs);
        // Neither row may leave a selection in a widget, or the text could be taken from there and
        // PRIMARY would go untested.
        field->deselect();
        QGuiApplication::clipboard()->setText(QStringLiteral("hippocampus"), QClipboard::Selection);
        // The fallback holds for a PRIMARY of our own, so the ownership is made certain before the
        // call.
        QVERIFY(QGuiApplication::clipboard()->ownsSelection());

        // Called directly and not through a Capture: what is tested is the choice between widget
        // and PRIMARY, which needs no frontmost window.
        const FocusedSelection own = X11Accessibility::ownWidgetSelection();
        QCOMPARE(own.selectedTextError, axerror::success);
        QCOMPARE(own.selectedText, std::optional<QString>(QStringLiteral("hippocampus")));
    }

    // What real owners hand over through the X server and AT-SPI reaches
    // the editor without control characters (D-Bus strings cannot hold NUL).
    void controlCharactersAreDroppedOnEveryRoad_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("captured");
        // The literal is split after \x01 because a hex escape takes every hex digit that follows
        // and would swallow the a of "alert". The sv suffix keeps the full length, so the embedded
        // NUL does not end the text.
        const QString withNul = text(u"nul\0inside \x01" "alert\x1b[31m red\x1b[0m de\x7fl a\u009Bb\u0085c\ttab 光合 👩‍🔬"sv);
        // NUL, \x01, escape, \x7f and U+009B vanish and leave their neighbours joined, so
        // "de\x7fl" becomes "del" and the colour codes stay as plain "[31m". U+0085 is a line
        // break and becomes a newline; the tab, the Chinese characters and the joined emoji pass
        // unchanged.
        const QString cleaned = text(u"nulinside alert[31m red[0m del ab\nc\ttab 光合 👩‍🔬"sv);
        QTest::newRow("PRIMARY") << "primary" << withNul << cleaned;
        QTest::newRow("clipboard") << "clipboard" << withNul << cleaned;
        QTest::newRow("our own window") << "own" << withNul << cleaned;
        // The NUL is taken out beforehand because this road cannot carry it; the expected text is
        // the same, since cleaning would have dropped it anyway.
        QTest::newRow("AT-SPI") << "atspi" << QString(withNul).remove(QChar(0)) << cleaned;
    }

    void controlCharactersAreDroppedOnEveryRoad()
    {
        QFETCH(QString, road);
        QFETCH(QString, selected);
        QFETCH(QString, captured);
        // Declared before the capture, so it is destroyed after the service that may be given it
        // as its clock.
        PatientClock patience;
        Capture capture;
        if (road == "clipboard")
            capture.service.setClock(patience);
        // A process argument ends at its first NUL, so the text travels percent-encoded, which is
        // plain ASCII.
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(selected));
        // Stays null on the road of our own window, which uses the field below and starts no
        // helper.
        std::unique_ptr<HelperProcess> window;
        QLineEdit field;
        if (road == "own") {
            field.setText(selected);
            field.show();
            field.activateWindow();
            field.setFocus();
            field.selectAll();
            QTRY_VERIFY_WITH_TIMEOUT(X11Workspace().frontmostApplication()
                                         && X11Workspace().frontmostApplication()->processIdentifier
                                                == QCoreApplication::applicationPid(), waitLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(QApplication::focusWidget() == &field, waitLimitMs);
        } else if (road == "atspi") {
            QTRY_VERIFY_WITH_TIMEOUT(capture.tracker().listening(), waitLimitMs);
            auto environment = QProcessEnvironment::systemEnvironment();
            environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
            window = std::make_unique<HelperProcess>("selection_window", QStringList{"Gedit", encoded, "select", "decoy"},
                                                     environment);
        } else {
            // The window name picks the road: Gedit is read through PRIMARY, Code by the clipboard
            // method.
            const QStringList args = road == "primary" ? QStringList{"Gedit", encoded, "select", "primary"}
                                                       : QStringList{"Code", encoded, "select"};
            // No accessibility for this window, whatever an earlier test
            // turned on: its text then comes by the road the row names,
            // not through AT-SPI (whose strings end at a NUL).
            auto environment = QProcessEnvironment::systemEnvironment();
            environment.remove("DBUS_SESSION_BUS_ADDRESS");
            environment.remove("AT_SPI_BUS_ADDRESS");
            environment.remove("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
            window = std::make_unique<HelperProcess>("selection_window", args, environment);
        }
        if (window) {
            QVERIFY(window->waitForLine("ready"));
            QVERIFY(window->waitUntilFrontmost());
        }
        if (road == "atspi") {
            QTRY_VERIFY_WITH_TIMEOUT(capture.tracker().focusedObject(window->pid()), waitLimitMs);
            // The helper selects again now that its focused object is known, so the announcement
            // reaches a tracker that can place it.
            window->tell("reselect");
            QVERIFY(window->waitForLine("reselected"));
            // Once its announcement is in, the selection is the focused object's.
            QTRY_COMPARE_WITH_TIMEOUT(capture.selectedText(), std::optional<QString>(captured), waitLimitMs);
        }
        // Started after the retries of the AT-SPI road, so the log covers the one capture checked
        // here on whichever road the row names.
        LogCapture log;
        const std::optional<QString> text = capture.selectedText();
        QVERIFY(text);
        QCOMPARE(*text, captured);
        // Checked in both directions: the clipboard row must have used the copy, and no other row
        // may have reached its text that way.
        QCOMPARE(log.contains("📋 App requires clipboard method"), road == "clipboard");
    }

    void clipboardRouteCopiesAndRestoresTextAndImage()
    {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // The clipboard takes ownership of this object in setMimeData, so the test does not delete
        // it. Text and picture together show that a restore brings back every part and not the
        // text alone.
        auto* previous = new QMimeData;
        previous->setText("previous text");
        previous->setImageData(image);
        QGuiApplication::clipboard()->setMimeData(previous);

        // Google-chrome is another window name that the service handles by the clipboard method.
        HelperProcess window("selection_window", {"Google-chrome", "selected words", "select"});
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());

        Capture capture;
        LogCapture log;
        QCOMPARE(capture.selectedText(), std::optional<QString>("selected words"));
        QVERIFY(log.contains("📋 App requires clipboard method"));
        QVERIFY(log.contains("📋 Saved old clipboard: 'previous text'"));
        // The words came through the clipboard. Asking the helper for them
        // again here would race the restore and the helper's own pace.
        QVERIFY(log.contains("✅ Got text via clipboard"));

        QTRY_VERIFY_WITH_TIMEOUT(log.contains("♻️ Restored old clipboard content"), waitLimitMs);
        // Fetched after the restore has been logged: the data set at the start was replaced during
        // the copy, and the old pointer must not be used again.
        const QMimeData* restored = QGuiApplication::clipboard()->mimeData();
        QVERIFY(restored);
        QCOMPARE(restored->text(), "previous text");
        // Not written by the pasteboard, the picture was kept as its bytes.
        QVERIFY(restored->hasFormat("image/png"));
        QCOMPARE(QImage::fromData(restored->data("image/png"), "PNG").convertToFormat(QImage::Format_RGB32), image);
    }
};

CARDORA_TEST(SelectionX11Test)
#include "SelectionX11Test.moc"
