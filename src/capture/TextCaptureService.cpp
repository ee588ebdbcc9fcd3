/*
 * Fetches the text selected in the frontmost application by one of two roads: asking the
 * accessibility interface, or making the application copy and reading the clipboard. The
 * application's identity picks the road, and a road that fails is not followed by the other. The
 * clipboard road runs one capture at a time: it saves the contents, puts a sentinel there, sends
 * the copy, polls until the sentinel is replaced, and leaves a delayed restore behind. That
 * restore runs outside the turn, so it and the next capture settle through m_pendingRestore who
 * puts the user's contents back.
 */
#include "capture/TextCaptureService.h"

#include "base/ControlCharacters.h"
#include "base/DetachedTask.h"
#include "base/Graphemes.h"
#include "base/LinuxTexts.h"
#include "base/Log.h"
#include "platform/Accessibility.h"
#include "platform/SyntheticKeys.h"

#include <QPointer>
#include <QScopeGuard>
#include <QUuid>

namespace cardora {

namespace {
QString yesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

void logTextAnalysis(const QString& heading, const QString& text)
{
    // Lines are counted as pieces between newlines, so text ending in a newline counts one more:
    // "a\n" gives 2.
    logLine(heading + QStringLiteral("%1 chars, %2 lines, newlines: %3, CR: %4")
                          .arg(graphemes::count(text))
                          .arg(text.split(u'\n').size())
                          .arg(yesNo(text.contains(u'\n')), yesNo(text.contains(u'\r'))));
    logLine(QStringLiteral("📊 First 100 chars (escaped): ") + graphemes::prefix(text, 100));
}

// For the log only: a missing application, a missing name and an empty name all read as unknown.
// Routing uses listedName instead.
QString nameOf(const std::optional<RunningApplication>& app)
{
    if (app && app->localizedName && !app->localizedName->isEmpty())
        return *app->localizedName;
    return QStringLiteral("unknown");
}

// The name the application lists are checked against: on X11 the window
// class, translated where the class differs from the application's name.
std::optional<QString> listedName(const RunningApplication& app)
{
    if (!app.localizedName)
        return std::nullopt;
    // A class without an entry passes unchanged: "Google-chrome" becomes "Google Chrome", while a
    // name already in the lists' spelling stays as it is.
    return TextCaptureService::linuxWindowClasses().value(*app.localizedName, *app.localizedName);
}
} // namespace

// What one capture owes the user's clipboard. It is shared by m_pendingRestore and the coroutine
// that sleeps before the restore, so a later capture can call the restore off while it sleeps.
struct TextCaptureService::PendingRestore {
    PasteboardContents previous;
    // The last text the polling read, which may be the sentinel itself; without a value when the
    // clipboard gave no text.
    std::optional<QString> leftText;
    qint64 leftChangeCount = 0;
    // Set by a later capture that has taken charge of the clipboard. The sleeping coroutine holds
    // its own pointer, so resetting m_pendingRestore alone would not stop it.
    bool cancelled = false;
};

TextCaptureService::TextCaptureService(Accessibility& accessibility, Workspace& workspace, Pasteboard& pasteboard,
                                       SyntheticKeys& keys, QObject* parent)
    : QObject(parent)
    , m_accessibility(accessibility)
    , m_workspace(workspace)
    , m_pasteboard(pasteboard)
    , m_keys(keys)
{
}

TextCaptureService::~TextCaptureService()
{
    // Captures waiting for their turn end with nothing.
    m_turns->close();
}

// Entries must be lower case: routeFor lowers the application's identifier before the lookup, so
// an entry with a capital would never match.
const QSet<QString>& TextCaptureService::microsoftBundleIdentifiers()
{
    static const QSet<QString> identifiers{
        QStringLiteral("com.microsoft.word"),    QStringLiteral("com.microsoft.excel"),
        QStringLiteral("com.microsoft.powerpoint"), QStringLiteral("com.microsoft.outlook"),
        QStringLiteral("com.microsoft.teams"),   QStringLiteral("com.microsoft.teams2"),
        QStringLiteral("com.microsoft.onenote.mac")};
    return identifiers;
}

const QSet<QString>& TextCaptureService::microsoftAppNames()
{
    static const QSet<QString> names{QStringLiteral("microsoft word"),    QStringLiteral("microsoft excel"),
                                     QStringLiteral("microsoft powerpoint"), QStringLiteral("microsoft outlook"),
                                     QStringLiteral("microsoft teams"),   QStringLiteral("microsoft onenote")};
    return names;
}

// Compared exactly, capitals included, after the window class has been translated; unlike the
// Microsoft names, nothing is lowered first.
const QStringList& TextCaptureService::clipboardOnlyAppNames()
{
    static const QStringList names{
        QStringLiteral("Safari"),         QStringLiteral("Google Chrome"), QStringLiteral("Chrome"),
        QStringLiteral("Arc"),            QStringLiteral("Brave Browser"), QStringLiteral("Brave"),
        QStringLiteral("Microsoft Edge"), QStringLiteral("Edge"),          QStringLiteral("Opera"),
        QStringLiteral("Chromium"),       QStringLiteral("Cursor"),        QStringLiteral("Visual Studio Code"),
        QStringLiteral("VSCode"),         QStringLiteral("Code"),          QStringLiteral("Dia"),
        QStringLiteral("Claude"),         QStringLiteral("Obsidian"),      QStringLiteral("Slack"),
        QStringLiteral("Discord"),        QStringLiteral("Notion")};
    return names;
}

// Keys are case-sensitive, hence both "Chromium" and "chromium". A value must be spelled as in
// clipboardOnlyAppNames, or the application falls through to the accessibility road.
const QHash<QString, QString>& TextCaptureService::linuxWindowClasses()
{
    static const QHash<QString, QString> classes{
        {QStringLiteral("Google-chrome"), QStringLiteral("Google Chrome")},
        {QStringLiteral("Chromium"), QStringLiteral("Chromium")},
        {QStringLiteral("chromium"), QStringLiteral("Chromium")},
        {QStringLiteral("Chromium-browser"), QStringLiteral("Chromium")},
        {QStringLiteral("Brave-browser"), QStringLiteral("Brave Browser")},
        {QStringLiteral("Microsoft-edge"), QStringLiteral("Microsoft Edge")},
        {QStringLiteral("Opera"), QStringLiteral("Opera")},
        {QStringLiteral("Code"), QStringLiteral("Code")},
        {QStringLiteral("Cursor"), QStringLiteral("Cursor")},
        {QStringLiteral("obsidian"), QStringLiteral("Obsidian")},
        {QStringLiteral("Slack"), QStringLiteral("Slack")},
        {QStringLiteral("discord"), QStringLiteral("Discord")},
        {QStringLiteral("Notion"), QStringLiteral("Notion")},
    };
    return classes;
}

QString TextCaptureService::axErrorName(int code)
{
    static const QHash<int, QString> names{
        {axerror::success, QStringLiteral("success")},
        {axerror::failure, QStringLiteral("failure")},
        {axerror::illegalArgument, QStringLiteral("illegalArgument")},
        {axerror::invalidUIElement, QStringLiteral("invalidUIElement")},
        {axerror::invalidUIElementObserver, QStringLiteral("invalidUIElementObserver")},
        {axerror::cannotComplete, QStringLiteral("cannotComplete")},
        {axerror::attributeUnsupported, QStringLiteral("attributeUnsupported")},
        {axerror::actionUnsupported, QStringLiteral("actionUnsupported")},
        {axerror::notificationUnsupported, QStringLiteral("notificationUnsupported")},
        {axerror::notImplemented, QStringLiteral("notImplemented")},
        {axerror::notificationAlreadyRegistered, QStringLiteral("notificationAlreadyRegistered")},
        {axerror::notificationNotRegistered, QStringLiteral("notificationNotRegistered")},
        {axerror::apiDisabled, QStringLiteral("apiDisabled")},
        {axerror::noValue, QStringLiteral("noValue")},
        {axerror::parameterizedAttributeUnsupported, QStringLiteral("parameterizedAttributeUnsupported")},
        {axerror::notEnoughPrecision, QStringLiteral("notEnoughPrecision")},
    };
    // A code without an entry keeps its number in the text, so the log still identifies it.
    return names.value(code, QStringLiteral("unknown(%1)").arg(code));
}

// The Microsoft tests come first, by identifier and then by name. The class "Microsoft-edge"
// becomes "Microsoft Edge", which is not among the Microsoft names, so it goes on to the clipboard
// list and matches there. No application at all yields the accessibility road.
TextCaptureService::Route TextCaptureService::routeFor(const std::optional<RunningApplication>& app)
{
    if (app) {
        if (app->bundleIdentifier && microsoftBundleIdentifiers().contains(app->bundleIdentifier->toLower()))
            return Route::Microsoft;
        const auto name = listedName(*app);
        if (name && microsoftAppNames().contains(name->toLower()))
            return Route::Microsoft;
        if (name && clipboardOnlyAppNames().contains(*name))
            return Route::ClipboardList;
    }
    return Route::Accessibility;
}

QCoro::Task<std::optional<QString>> TextCaptureService::getSelectedText()
{
    // The coroutine can outlive the service, so after each wait self is tested before a member is
    // touched again.
    QPointer self(this);
    logLine(QStringLiteral("🔍 Getting selected text (Smart method)..."));
    // Missing trust is only logged here: the clipboard roads go on without it, and the
    // accessibility road tests it again and gives up.
    if (m_accessibility.isTrusted()) {
        logLine(QStringLiteral("✅ Accessibility permissions verified"));
    } else {
        logLine(QStringLiteral("❌ ERROR: Accessibility permissions NOT granted!"));
        logLine(QStringLiteral("❌ Text capture via Accessibility API will fail"));
        logLine(texts::logGrantAccessibility);
    }
    const std::optional<RunningApplication> app = m_workspace.frontmostApplication();
    const QString name = nameOf(app);
    logLine(QStringLiteral("🎯 Active app: ") + name);

    switch (routeFor(app)) {
    case Route::Microsoft: {
        // app can be dereferenced without a test, because routeFor gives this route only for an
        // application that is present.
        logLine(QStringLiteral("📋 Microsoft app detected (%1 / %2) - using clipboard fallback for reliable capture")
                    .arg(name, app->bundleIdentifier.value_or(QStringLiteral("unknown.bundle.id"))));
        const std::optional<QString> text = co_await getSelectedTextViaClipboard();
        if (!self)
            co_return std::nullopt;
        if (text) {
            logLine(QStringLiteral("✅ Got text via clipboard from Microsoft app: %1 chars").arg(graphemes::count(*text)));
            co_return text;
        }
        logLine(QStringLiteral("⚠️ Clipboard fallback failed for Microsoft app: ") + name);
        co_return std::nullopt;
    }
    case Route::ClipboardList: {
        logLine(QStringLiteral("📋 App requires clipboard method (known whitespace issues), skipping Accessibility API..."));
        const std::optional<QString> text = co_await getSelectedTextViaClipboard();
        if (!self)
            co_return std::nullopt;
        if (text) {
            logLine(QStringLiteral("✅ Got text via clipboard: %1 chars").arg(graphemes::count(*text)));
            co_return text;
        }
        logLine(QStringLiteral("⚠️ Clipboard method failed for ") + name);
        co_return std::nullopt;
    }
    case Route::Accessibility:
        break;
    }
    const std::optional<QString> text = co_await getSelectedTextViaAccessibility();
    if (!self)
        co_return std::nullopt;
    if (text) {
        logLine(QStringLiteral("✅ Got text via Accessibility API (instant): %1 chars").arg(graphemes::count(*text)));
        co_return text;
    }
    logLine(QStringLiteral("📝 No text selected (native app, Accessibility API returned nil)"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TextCaptureService::getSelectedTextViaAccessibility()
{
    QPointer self(this);
    if (!m_accessibility.isTrusted()) {
        logLine(QStringLiteral("❌ ACCESSIBILITY PERMISSION DENIED!"));
        logLine(QStringLiteral("   App does not have Accessibility permissions"));
        logLine(texts::logAccessibilityGoTo);
        logLine(texts::logAccessibilityAddApp);
        co_return std::nullopt;
    }
    // routeFor sends a missing application down this road too, so its absence is dealt with here.
    const std::optional<RunningApplication> app = m_workspace.frontmostApplication();
    if (!app) {
        logLine(QStringLiteral("⚠️ Could not get frontmost application"));
        co_return std::nullopt;
    }
    logLine(QStringLiteral("🎯 Target app: %1 (PID: %2)").arg(nameOf(app), QString::number(app->processIdentifier)));

    // One answer carries three separate error codes. A failed focused element or selected text
    // ends the capture; a failed list of attribute names costs only log lines.
    const FocusedSelection focused = co_await m_accessibility.focusedSelection(*app);
    if (!self)
        co_return std::nullopt;
    if (focused.elementError != axerror::success) {
        logLine(QStringLiteral("⚠️ Could not get focused element (error: %1)").arg(focused.elementError));
        co_return std::nullopt;
    }
    logLine(QStringLiteral("✅ Got focused element"));

    if (focused.attributeNamesError == axerror::success) {
        const QStringList& names = focused.attributeNames;
        logLine(QStringLiteral("📋 Focused element has %1 attributes:").arg(names.size()));
        // The log is capped: with 40 attributes the heading says 40 and the first 15 are listed.
        // The tests for single attributes below still look through the whole list.
        for (qsizetype i = 0; i < std::min<qsizetype>(names.size(), 15); ++i)
            logLine(QStringLiteral("   %1. %2").arg(QString::number(i + 1), names.at(i)));
        logLine(QStringLiteral("🔍 Has 'AXSelectedText' attribute: ")
                + (names.contains(QStringLiteral("AXSelectedText")) ? QStringLiteral("YES ✅") : QStringLiteral("NO ⚠️")));
        logLine(QStringLiteral("🔍 Has 'AXValue' attribute: ")
                + (names.contains(QStringLiteral("AXValue")) ? QStringLiteral("YES") : QStringLiteral("NO")));
        logLine(QStringLiteral("🔍 Has 'AXSelectedTextRange' attribute: ")
                + (names.contains(QStringLiteral("AXSelectedTextRange")) ? QStringLiteral("YES") : QStringLiteral("NO")));
    } else {
        logLine(QStringLiteral("⚠️ Could not list attributes (error: %1)").arg(focused.attributeNamesError));
    }

    const int code = focused.selectedTextError;
    logLine(QStringLiteral("🔍 AXSelectedText query result: %1 (%2)").arg(code).arg(axErrorName(code)));
    if (code != axerror::success) {
        logLine(QStringLiteral("❌ AXSelectedText query failed: ") + axErrorName(code));
        co_return std::nullopt;
    }
    // AT-SPI, PRIMARY and our own window all answer here; what the editor
    // and the note get has no control characters, whoever put them there.
    const QString text = withoutControlCharacters(focused.selectedText.value_or(QString()));
    // Tested after the cleaning, so a selection of nothing but control characters counts as no
    // selection.
    if (!text.isEmpty()) {
        logLine(QStringLiteral("✅ Successfully retrieved selected text: '") + graphemes::prefix(text, 50)
                + QStringLiteral("...'"));
        logTextAnalysis(QStringLiteral("📊 Text analysis: "), text);
        co_return text;
    }
    logLine(QStringLiteral("⚠️ AXSelectedText query succeeded but returned empty/nil (no text selected)"));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> TextCaptureService::getSelectedTextViaClipboard()
{
    QPointer self(this);
    // A second hot key while a capture polls waits for it: two captures
    // at once would each take the other's sentinel for the user's clipboard.
    const std::shared_ptr<CaptureTurns> turns = m_turns;
    // False means the turns were closed and none is held, so the guard that releases the turn may
    // only be set up after this.
    if (!co_await turns->take())
        co_return std::nullopt;
    // Holds the turns and not the service, so the turn is given back on every way out, even when
    // the service has gone; otherwise the next waiter would never resume.
    auto release = qScopeGuard([turns] { turns->release(); });
    if (!self)
        co_return std::nullopt;
    // Awaited here rather than handed back as a task, so that the guard keeps the turn until the
    // capture has ended.
    co_return co_await clipboardCapture();
}

QCoro::Task<std::optional<QString>> TextCaptureService::clipboardCapture()
{
    QPointer self(this);
    Pasteboard& pasteboard = m_pasteboard;
    // While an earlier capture's restore is pending and nobody touched the
    // clipboard since, what it holds is that capture's, not the user's.
    std::optional<PasteboardContents> saved;
    // A local pointer keeps the restore alive through the wait below, during which its own
    // coroutine may finish and reset m_pendingRestore.
    if (const std::shared_ptr<PendingRestore> pending = m_pendingRestore) {
        const bool unchanged = co_await stillHoldsWhatCaptureLeft(pending);
        if (!self)
            co_return std::nullopt;
        // If the user had "A" and the earlier capture left "B", this saves "A"; saving "B" would
        // lose the user's text for good.
        if (unchanged)
            saved = pending->previous;
    }
    if (!saved) {
        // No value means the owner gave no answer; an empty clipboard is a value whose isEmpty()
        // is true, and the capture goes on with it.
        saved = co_await pasteboard.contents();
        if (!self)
            co_return std::nullopt;
    }
    // An owner that does not answer keeps its clipboard: without the user's
    // contents in hand there would be nothing to put back.
    if (!saved) {
        logLine(QStringLiteral("⚠️ Clipboard owner did not answer - clipboard left untouched"));
        logLine(QStringLiteral("❌ Clipboard method failed - no new content captured"));
        co_return std::nullopt;
    }
    // Done only once the contents are in hand: a capture that gave up above leaves the earlier
    // restore to run as planned.
    if (m_pendingRestore) {
        m_pendingRestore->cancelled = true;
        m_pendingRestore.reset();
    }
    const PasteboardContents previous = *saved;
    const std::optional<QString> oldText = previous.text();
    logLine(QStringLiteral("📋 Saved old clipboard: '") + (oldText ? graphemes::prefix(*oldText, 30) : QStringLiteral("nil"))
            + QStringLiteral("'"));
    logLine(QStringLiteral("🎯 Active app: ") + nameOf(m_workspace.frontmostApplication()));

    // A fresh identifier each time makes any other text recognisable as new, even text equal to
    // the old clipboard: with "foo" both there and selected, the reads go from the sentinel to
    // "foo".
    const QString sentinel = QStringLiteral("____CARDORA_CLIPBOARD_SENTINEL_")
                             + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("____");
    // Must come before the copy is sent; set afterwards, it could overwrite the very text the
    // application has just put there.
    pasteboard.setString(sentinel);

    co_await simulateCopyKeystroke();
    if (!self)
        co_return std::nullopt;
    // Sent whether or not the first copy worked, so an application may write the same text twice;
    // stillHoldsWhatCaptureLeft allows for that.
    simulateCopyViaAppleScript();

    CaptureClock* clock = m_clock;
    const qint64 start = clock->nowMs();
    std::optional<QString> last;
    for (int read = 1;; ++read) {
        // Tested before a read and not after it, so a slow read that began within the limit still
        // counts when it brings the text.
        if (clock->nowMs() - start > pollingLimitMs) {
            logLine(QStringLiteral("⏱️ Timeout after 300ms"));
            break;
        }
        last = co_await pasteboard.string();
        if (!self)
            co_return std::nullopt;
        if (last && *last != sentinel) {
            logLine(QStringLiteral("✅ Got text in %1ms (matches old clipboard: %2)")
                        .arg(clock->nowMs() - start)
                        .arg(yesNo(oldText && *oldText == *last)));
            break;
        }
        // A second bound beside the time, which also ends the loop on a clock that does not
        // advance. Counting starts at 1, so there are at most maximumReads reads, with no pause
        // after the last.
        if (read >= maximumReads)
            break;
        co_await clock->sleep(readPauseMs);
        if (!self)
            co_return std::nullopt;
    }

    // Put back what the user had, every format of it, unless the copy left
    // the user's own text there (whatever other formats its owner offers).
    // An empty clipboard is restored too, so that the sentinel never stays
    // behind.
    const bool holdsOldText = oldText && last && *last == *oldText;
    const bool sentinelLeft = last && *last == sentinel;
    // With "A" before and "B" now, "A" is put back; with "A" both times nothing is done. With an
    // empty clipboard before, "B" stays, but a leftover sentinel is replaced by the empty
    // contents.
    if (!holdsOldText && (!previous.isEmpty() || sentinelLeft)) {
        auto restore = std::make_shared<PendingRestore>();
        restore->previous = previous;
        restore->leftText = last;
        // Taken after the last read, as the mark against which a later change by anyone is
        // noticed.
        restore->leftChangeCount = pasteboard.changeCount();
        m_pendingRestore = restore;
        // Detached, so the caller gets its text without waiting out the restore delay.
        startDetached(restoreLater(restore), QStringLiteral("Clipboard restore"));
    }

    // Cleaned as the accessibility road's text is; a copy of nothing but
    // control characters captured nothing.
    const QString text = last && *last != sentinel ? withoutControlCharacters(*last) : QString();
    if (!text.isEmpty()) {
        logTextAnalysis(QStringLiteral("📊 Clipboard text analysis: "), text);
        // Only this copy for the log has its line breaks written out; the text returned keeps them
        // as they are.
        QString visual = graphemes::prefix(text, 100);
        visual.replace(u'\n', QStringLiteral("\\n"));
        visual.replace(u'\r', QStringLiteral("\\r"));
        logLine(QStringLiteral("📊 Visualized (first 100): ") + visual);
        co_return text;
    }
    // Reached when no text was read, the sentinel was still there, or cleaning left nothing; any
    // restore needed has already been started above.
    logLine(QStringLiteral("❌ Clipboard method failed - no new content captured"));
    co_return std::nullopt;
}

QCoro::Task<void> TextCaptureService::restoreLater(std::shared_ptr<PendingRestore> restore)
{
    QPointer self(this);
    co_await m_clock->sleep(restoreDelayMs);
    // Both may have changed during the sleep: the service can be gone, or a new capture can have
    // taken over the saved contents.
    if (self && !restore->cancelled)
        co_await self->restoreClipboard(restore);
}

QCoro::Task<bool> TextCaptureService::stillHoldsWhatCaptureLeft(std::shared_ptr<PendingRestore> restore)
{
    // An equal count settles it without asking the clipboard's owner for its text.
    if (m_pasteboard.changeCount() == restore->leftChangeCount)
        co_return true;
    // The application may have answered the second copy late with the
    // same text.
    if (!restore->leftText)
        co_return false;
    const std::optional<QString> now = co_await m_pasteboard.string();
    // If "B" was left and a late second copy wrote "B" again, the count differs but this is true;
    // "C" gives false. So does a clipboard without text, since an empty optional never equals a
    // held value. No member is touched after the wait.
    co_return now == restore->leftText;
}

QCoro::Task<void> TextCaptureService::restoreClipboard(std::shared_ptr<PendingRestore> restore)
{
    QPointer self(this);
    const bool unchanged = co_await stillHoldsWhatCaptureLeft(restore);
    // A capture started meanwhile took this restore over.
    if (!self || restore->cancelled)
        co_return;
    // Forgotten even when the clipboard has changed, so that the next capture saves what is there
    // now instead of these older contents.
    if (m_pendingRestore == restore)
        m_pendingRestore.reset();
    if (!unchanged) {
        logLine(QStringLiteral("📋 Clipboard changed since the capture - old content not restored"));
        co_return;
    }
    m_pasteboard.setContents(restore->previous);
    logLine(QStringLiteral("♻️ Restored old clipboard content"));
}

QCoro::Task<void> TextCaptureService::simulateCopyKeystroke()
{
    // The keys outlive the service; a key left down would stay pressed.
    SyntheticKeys& keys = m_keys;
    // The user may still hold Ctrl and Alt from the hot key; left down, they would join the copy
    // keys and the application would see another chord.
    keys.releaseHeldModifiers();
    keys.postCopyKeyDown();
    // The clock is read before the wait and only the local reference is used after it, so the key
    // comes up even if the service has gone.
    co_await m_clock->sleep(keyPressMs);
    keys.postCopyKeyUp();
}

void TextCaptureService::simulateCopyViaAppleScript()
{
    logLine(texts::logSimulatingCopy);
    // A value is the error's text, and none means the copy was sent. A failure is only logged:
    // polling goes on, since the keystroke before it may still bring the text.
    if (const auto failure = m_keys.sendCopyToFocusWindow()) {
        logLine(texts::logSimulatedCopyError + *failure);
        return;
    }
    logLine(texts::logSimulatedCopySent);
}

} // namespace cardora
