/*
 * Runs the clipboard capture of TextCaptureService against fakes. A capture saves the old
 * clipboard, puts a unique sentinel in its place, sends the copy keys and reads until something
 * other than the sentinel appears; a delayed restore then brings the old contents back if that is
 * still called for. The tests script the application's answer through keys.onCopy or, for late
 * answers, clock.onSleep, await the result, and then advance the hand-driven clock to make the
 * restore due. A restore may land only after advance() has returned, so its effect is awaited.
 */
#include "CaptureFixture.h"
#include "LogCapture.h"
#include "QueuedBarrier.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "capture/TextCaptureService.h"

#include <QPainter>
#include <QRegularExpression>
#include <QTest>

#include <QCoroTask>

using namespace cardora;
using namespace cardora::test;

namespace {
// Both helpers set the same onCopy handler, so the latest call decides how the application
// answers, and that answer stays in force for later captures too.
struct Fixture : CaptureFixture {
    QStringList sentinels; // what the clipboard held when the copy keys went out

    Fixture()
    {
        workspace.frontmost = FakeWorkspace::app("Google-chrome", "google-chrome");
    }
    // The application answers the copy with text.
    void copies(const QString& text)
    {
        // The handler runs long after copies() has returned, so it holds its own copy of the text.
        keys.onCopy = [this, text] {
            // Recorded before the new text goes in, as that overwrites the sentinel.
            sentinels.append(pasteboard.current.text().value_or(QString()));
            pasteboard.setTextFromOutside(text);
        };
    }
    void copiesNothing()
    {
        // Leaves the sentinel in place, so that each read finds nothing new.
        keys.onCopy = [this] { sentinels.append(pasteboard.current.text().value_or(QString())); };
    }
};

// Offers an image, markup and plain text together, so a restore that brought back only the text
// would be noticed. The plain text is "bold", which a test below copies again.
PasteboardContents richContents()
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    PasteboardContents contents;
    contents.image = image;
    contents.formats.append({QStringLiteral("text/html"), QByteArray("<b>bold</b>")});
    contents.formats.append({QStringLiteral("text/plain"), QByteArray("bold")});
    return contents;
}

bool sameContents(const PasteboardContents& a, const PasteboardContents& b)
{
    // QImage compares by content, so a restored image need not share data with the original.
    return a.formats == b.formats && a.image == b.image;
}
} // namespace

class ClipboardCaptureTest : public QObject {
    Q_OBJECT
private slots:
    void copiedTextIsReturnedAndOldTextComesBack()
    {
        Fixture f;
        f.pasteboard.setTextFromOutside("old text");
        f.copies("selected\ntext");
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::optional<QString>("selected\ntext"));
        QCOMPARE(f.keys.calls, (QStringList{"release", "down", "up", "focus"}));
        // The copy key is held for 50 ms, then one read finds the text.
        QCOMPARE(f.clock.sleeps.value(0), TextCaptureService::keyPressMs);
        // Only the polling counts as reads; saving the old clipboard adds none.
        QCOMPARE(f.pasteboard.reads, 1);
        QVERIFY(log.contains("📋 Saved old clipboard: 'old text'"));
        QVERIFY(log.contains("🎯 Active app: Google-chrome"));
        QVERIFY(log.contains("(matches old clipboard: false)"));
        // "selected" is 8 characters, the newline 1 and "text" 4, which makes 13 characters on 2
        // lines.
        QVERIFY(log.contains("📊 Clipboard text analysis: 13 chars, 2 lines, newlines: true, CR: false"));
        QVERIFY(log.contains("📊 Visualized (first 100): selected\\ntext"));
        QCOMPARE(f.pasteboard.current.text(), std::optional<QString>("selected\ntext"));

        // Stopping 1 ms short pins the delay down: the captured text must still be there, and the
        // last millisecond makes the restore due.
        f.clock.advance(TextCaptureService::restoreDelayMs - 1);
        QCOMPARE(f.pasteboard.current.text(), std::optional<QString>("selected\ntext"));
        f.clock.advance(1);
        QTRY_COMPARE_WITH_TIMEOUT(f.pasteboard.current.text(), std::optional<QString>("old text"), waitLimitMs);
        QVERIFY(log.contains("♻️ Restored old clipboard content"));

        static const QRegularExpression shape("^____CARDORA_CLIPBOARD_SENTINEL_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-"
                                              "[0-9A-F]{4}-[0-9A-F]{12}____$");
        // value(0) gives an empty string if no copy went out, so the check fails with a message
        // instead of reading past the end of the list.
        QVERIFY2(shape.match(f.sentinels.value(0)).hasMatch(), qPrintable(f.sentinels.value(0)));
    }

    void nothingCopiedReadsTenTimesAndNeverLeavesTheSentinel_data()
    {
        QTest::addColumn<bool>("hadText");
        QTest::newRow("old text") << true;
        QTest::newRow("empty clipboard") << false;
    }

    void nothingCopiedReadsTenTimesAndNeverLeavesTheSentinel()
    {
        QFETCH(bool, hadText);
        Fixture f;
        if (hadText)
            f.pasteboard.setTextFromOutside("old");
        f.copiesNothing();
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::nullopt);
        QCOMPARE(f.pasteboard.reads, 10);
        // Ten reads have nine pauses between them; no pause follows the last read.
        QCOMPARE(f.clock.sleepsOf(TextCaptureService::readPauseMs), 9);
        QVERIFY(log.contains("❌ Clipboard method failed - no new content captured"));
        QVERIFY(log.contains(hadText ? "📋 Saved old clipboard: 'old'" : "📋 Saved old clipboard: 'nil'"));
        // No text replaced the sentinel, so it stands on the clipboard until the restore comes
        // due.
        QVERIFY(f.pasteboard.current.text().value_or("").startsWith("____CARDORA_CLIPBOARD_SENTINEL_"));

        f.afterTheRestoreDelay();
        QTRY_VERIFY_WITH_TIMEOUT(!f.pasteboard.current.text().value_or("").startsWith("____CARDORA"), waitLimitMs);
        // An empty old clipboard is restored as well, to empty: skipping it would leave the
        // sentinel for the user to paste.
        if (hadText)
            QCOMPARE(f.pasteboard.current.text(), std::optional<QString>("old"));
        else
            QVERIFY(f.pasteboard.current.isEmpty());
    }

    // An owner that does not answer keeps its clipboard: no sentinel, no
    // copy keys, nothing saved as the user's clipboard, no restore.
    void aStalledOwnerCostsTheCaptureNotTheClipboard()
    {
        Fixture f;
        f.pasteboard.setTextFromOutside("the user's text");
        f.copies("selected");
        f.pasteboard.ownerStalled = true;
        // Comparing the change count is stricter than comparing the text: it would also reveal a
        // sentinel that was written and then replaced by the old text.
        const qint64 changes = f.pasteboard.changes;
        LogCapture log;
        // Called through getSelectedText, so the failure is also logged with the name of the
        // application.
        QCOMPARE(await(f.service.getSelectedText()), std::nullopt);
        QVERIFY(f.keys.calls.isEmpty());
        QCOMPARE(f.pasteboard.changes, changes);
        QVERIFY(!f.service.hasPendingRestore());
        QVERIFY(log.contains("❌ Clipboard method failed - no new content captured"));
        QVERIFY(log.contains("⚠️ Clipboard method failed for Google-chrome"));
        f.afterTheRestoreDelay();
        QCOMPARE(f.pasteboard.changes, changes);
        QCOMPARE(f.pasteboard.current.text(), std::optional<QString>("the user's text"));
    }

    void selectionEqualToOldTextIsNotRestored()
    {
        Fixture f;
        f.pasteboard.setTextFromOutside("same");
        f.copies("same");
        LogCapture log;
        // Equal text still counts as captured, because the reads look for something other than the
        // sentinel, not other than the old text. Without the sentinel, this copy would look the
        // same as no copy at all.
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::optional<QString>("same"));
        QVERIFY(log.contains("(matches old clipboard: true)"));
        // Counted after the capture, so only a restore could raise it from here on.
        const qint64 changes = f.pasteboard.changes;
        QCOMPARE(f.clock.heldWaits(), 0); // no restore is waiting
        f.afterTheRestoreDelay();
        QCOMPARE(f.pasteboard.changes, changes);
        QVERIFY(!log.contains("♻️"));
    }

    void ownerFormatsBesideTheEqualTextDoNotQueueARestore()
    {
        // A GTK program offers its own rich-text formats beside the text.
        Fixture f;
        PasteboardContents old = FakePasteboard::textContents("same words");
        // The copy brings only plain text, so comparing whole contents would find this format
        // missing and queue a restore; comparing the texts does not.
        old.formats.append({QStringLiteral("application/x-gtk-text-buffer-rich-text"), QByteArray("GTKTEXTBUFFER")});
        f.pasteboard.setFromOutside(old);
        f.copies("same words");
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::optional<QString>("same words"));
        QVERIFY(log.contains("(matches old clipboard: true)"));
        QCOMPARE(f.clock.heldWaits(), 0);
    }

    void everyFormatOfTheOldClipboardComesBack_data()
    {
        QTest::addColumn<QString>("copied"); // "-": the application copies nothing
        // "x" differs from the old text "bold", so a restore has to follow; equal text would leave
        // none to check.
        QTest::newRow("text captured") << "x";
        QTest::newRow("nothing captured") << "-";
    }

    void everyFormatOfTheOldClipboardComesBack()
    {
        QFETCH(QString, copied);
        Fixture f;
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        PasteboardContents imageOnly;
        imageOnly.image = image;
        // The second contents hold no text at all, so the restore cannot depend on there being
        // any.
        for (const PasteboardContents& old : {richContents(), imageOnly}) {
            f.pasteboard.setFromOutside(old);
            if (copied != "-")
                f.copies(copied);
            else
                f.copiesNothing();
            QCOMPARE(await(f.service.getSelectedTextViaClipboard()),
                     copied != "-" ? std::optional<QString>(copied) : std::nullopt);
            f.afterTheRestoreDelay();
            // Both rounds share one service, so this one has to see its restore land before the
            // next clipboard is set.
            QTRY_VERIFY_WITH_TIMEOUT(sameContents(f.pasteboard.current, old), waitLimitMs);
        }
    }

    void theOldTextCapturedAgainLeavesTheClipboardAlone()
    {
        // Whether the clipboard held this text is a question about its text:
        // markup and images offered beside it do not make it a restore.
        Fixture f;
        f.pasteboard.setFromOutside(richContents());
        f.copies("bold");
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::optional<QString>("bold"));
        QCOMPARE(f.clock.heldWaits(), 0);
        f.afterTheRestoreDelay();
        QCOMPARE(f.pasteboard.current.text(), std::optional<QString>("bold"));
        // The image is gone with the copy and stays gone, which shows that no restore took place.
        QVERIFY(f.pasteboard.current.image.isNull());

        // With no text among the old formats, the copied text is new.
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(Qt::red);
        PasteboardContents imageOnly;
        imageOnly.image = image;
        f.pasteboard.setFromOutside(imageOnly);
        // The handler set above still answers "bold". Only the old clipboard differs: it has no
        // text to match, so this time a restore is due.
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::optional<QString>("bold"));
        f.afterTheRestoreDelay();
        QTRY_VERIFY_WITH_TIMEOUT(sameContents(f.pasteboard.current, imageOnly), waitLimitMs);
    }

    void somethingCopiedMeanwhileIsNotOverwritten()
    {
        Fixture f;
        f.pasteboard.setTextFromOutside("old");
        f.copies("captured");
        LogCapture log;
        QVERIFY(await(f.service.getSelectedTextViaClipboard()));
        // Changes the clipboard between the capture and its restore; the restore has to notice
        // that the captured text is no longer there and give way.
        f.pasteboard.setTextFromOutside("copied by the user");
        f.afterTheRestoreDelay();
        // The log line shows that the restore came due and was declined. The text alone would look
        // the same if the restore had not run yet.
        QTRY_VERIFY_WITH_TIMEOUT(log.contains("not restored"), waitLimitMs);
        QCOMPARE(f.pasteboard.current.text(), std::optional<QString>("copied by the user"));
        QVERIFY(!log.contains("♻️"));
    }

    void twoQuickCapturesGiveBackTheFirstOldClipboard()
    {
        Fixture f;
        f.pasteboard.setTextFromOutside("A");
        f.copies("X");
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::optional<QString>("X"));
        // Half the delay passes, so the first restore is still pending when the second capture
        // starts.
        f.clock.advance(TextCaptureService::restoreDelayMs / 2);
        f.copies("Y");
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::optional<QString>("Y"));
        // The clipboard held "X" at this point, the first capture's own text. The second capture
        // takes over the old contents of the pending restore instead, or "A" would be lost.
        QVERIFY(log.contains("📋 Saved old clipboard: 'A'"));
        f.clock.advance(TextCaptureService::restoreDelayMs / 2);
        QVERIFY(queuedCallsHaveRun()); // the first restore's time came, and it was dropped
        QCOMPARE(f.pasteboard.current.text(), std::optional<QString>("Y"));
        f.afterTheRestoreDelay();
        QTRY_COMPARE_WITH_TIMEOUT(f.pasteboard.current.text(), std::optional<QString>("A"), waitLimitMs);
        QCOMPARE(f.clock.heldWaits(), 0); // both restores have run their course
        // The log capture began before either restore came due, so one line means that only the
        // second one wrote to the clipboard.
        QCOMPARE(log.count("♻️ Restored old clipboard content"), 1);
        QCOMPARE(f.pasteboard.current.text(), std::optional<QString>("A"));
        QCOMPARE(f.sentinels.size(), 2);
        // Each capture makes a fresh sentinel.
        QVERIFY(f.sentinels.at(0) != f.sentinels.at(1));
    }

    void pollingStopsAtTheFirstNewValue_data()
    {
        QTest::addColumn<int>("arrivesAtPause"); // the copy lands during this pause
        QTest::addColumn<QString>("copied");
        QTest::addColumn<int>("reads");
        QTest::addColumn<bool>("captured");
        // Pause n lies between reads n and n + 1, so text that lands in pause 2 is found by read
        // 3, and text in pause 9 by read 10, the last one. An empty string also ends the polling,
        // at read 2, but the capture then returns nothing.
        QTest::newRow("third read") << 2 << "late" << 3 << true;
        QTest::newRow("last read") << 9 << "very late" << 10 << true;
        QTest::newRow("empty string") << 1 << "" << 2 << false;
    }

    void pollingStopsAtTheFirstNewValue()
    {
        QFETCH(int, arrivesAtPause);
        QFETCH(QString, copied);
        QFETCH(int, reads);
        QFETCH(bool, captured);
        Fixture f;
        int pause = 0;
        f.clock.onSleep = [&](int ms) {
            // Other sleeps, such as the hold of the copy key, pass through here too. The size is
            // compared first, so the counter moves only for read pauses.
            if (ms == TextCaptureService::readPauseMs && ++pause == arrivesAtPause)
                f.pasteboard.setTextFromOutside(copied);
        };
        LogCapture log;
        const auto result = await(f.service.getSelectedTextViaClipboard());
        QCOMPARE(result.has_value(), captured);
        if (captured)
            QCOMPARE(*result, copied);
        // The logged time follows from the reads: three reads have 2 pauses of 10 ms, so 20 ms.
        // The empty string logs its line as well, with 10 ms for two reads.
        QCOMPARE(f.pasteboard.reads, reads);
        // Reads 10 ms apart on the capture's clock.
        QVERIFY(log.contains(QStringLiteral("✅ Got text in %1ms").arg((reads - 1) * TextCaptureService::readPauseMs)));
    }

    void pollingGivesUpAfterTheTimeLimit()
    {
        Fixture f;
        f.copiesNothing();
        // Each 10 ms pause now takes 120 ms on the clock, so the 300 ms limit ends the polling
        // well before the tenth read.
        f.clock.shortSleepTakesMs = 120;
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::nullopt);
        QVERIFY(log.contains("⏱️ Timeout after 300ms"));
        QVERIFY(f.pasteboard.reads <= 4);
        QCOMPARE(f.pasteboard.reads, 3); // at 0, 120 and 240 ms; 360 is past the limit
    }

    void failedSecondCopyIsOnlyLogged()
    {
        Fixture f;
        f.keys.focusFailure = "No window has the keyboard focus";
        f.copies("text");
        LogCapture log;
        // The second copy, sent to the focused window, may fail without costing the text that was
        // captured.
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::optional<QString>("text"));
        QVERIFY(log.contains("⌨️  Sending Ctrl+C to the focused window..."));
        QVERIFY(log.contains("❌ Ctrl+C error: No window has the keyboard focus"));
    }

    void aCaptureStartedDuringPollingWaitsForIt()
    {
        Fixture f;
        // The inner capture is started inside the sleep callback and awaited after the outer one,
        // so its task has to live out here.
        std::optional<QCoro::Task<std::optional<QString>>> nested;
        int pause = 0;
        f.clock.onSleep = [&](int ms) {
            if (ms != TextCaptureService::readPauseMs)
                return;
            ++pause;
            // Starts the second capture while the first is still polling. It has to wait its turn:
            // a sentinel or copy keys sent now would disturb the first one.
            if (pause == 1)
                nested.emplace(f.service.getSelectedTextViaClipboard());
            if (pause == 2)
                f.pasteboard.setTextFromOutside("outer");
        };
        LogCapture log;
        QCOMPARE(await(f.service.getSelectedTextViaClipboard()), std::optional<QString>("outer"));
        QVERIFY(nested);
        // The counter runs on across both captures and is past 2 by now, so no text arrives for
        // the second one and it returns nothing.
        QCOMPARE(await(std::move(*nested)), std::nullopt);
        // One capture after the other, never one inside the other: the second
        // saw the first one's text as the user's clipboard.
        QCOMPARE(f.keys.calls, (QStringList{"release", "down", "up", "focus", "release", "down", "up", "focus"}));
        QCOMPARE(log.count("📋 Saved old clipboard: "), 2);
        QVERIFY(log.contains("📋 Saved old clipboard: 'outer'"));
    }

    void destroyingTheServiceMidCaptureLeavesNoKeyDown()
    {
        FakeCaptureClock clock;
        clock.holdFromMs = TextCaptureService::keyPressMs; // the copy key stays down until advance()
        FakeAccessibility accessibility;
        FakeWorkspace workspace;
        FakePasteboard pasteboard;
        FakeSyntheticKeys keys;
        // Held by pointer, so that the service can go away in the middle of a capture while the
        // fakes it refers to live on.
        auto service = std::make_unique<TextCaptureService>(accessibility, workspace, pasteboard, keys);
        service->setClock(clock);

        auto first = service->getSelectedTextViaClipboard();
        // The first capture is still running, so this one queues behind it and sends no keys.
        auto waiting = service->getSelectedTextViaClipboard();
        // The first capture is suspended in the key hold: the key is down and its release is still
        // to come.
        QCOMPARE(keys.calls, (QStringList{"release", "down"}));
        // Destroyed before the clock moves, so the first capture resumes with its service gone. It
        // still has to release the key, or the key would stay pressed for the whole desktop.
        service.reset();
        clock.advance(TextCaptureService::keyPressMs);
        // Both tasks have to finish with an empty result; a caller awaiting one must not hang
        // because the service is gone.
        QCOMPARE(await(std::move(first)), std::nullopt);
        QCOMPARE(await(std::move(waiting)), std::nullopt);
        // The key went up; the waiting capture never started.
        QCOMPARE(keys.calls, (QStringList{"release", "down", "up"}));
    }
};

CARDORA_TEST(ClipboardCaptureTest)
#include "ClipboardCaptureTest.moc"
