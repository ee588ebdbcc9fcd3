#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "model/PreferencesManager.h"

#include <QFile>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QTest>

#include <csignal>

using namespace cardora;
using namespace cardora::test;

namespace {
using desktop::activeWindow;
using desktop::pressKeys;
using desktop::visibleWindowsNamed;

const QString settingsTitle = QStringLiteral("Cardora - Settings");
const QString editorTitle = QStringLiteral("Cardora");

QJsonObject basicCardsWithoutAi()
{
    return CardoraSandbox::cardPreferences(QStringLiteral("Default"), QStringLiteral("Basic"), false).toJson();
}

// The settings window's place as the next start reads it; (-1, -1) while
// none is stored.
QPoint storedSettingsPosition(LangCardoraSession& session)
{
    QPoint stored(-1, -1);
    session.editPreferences([&stored](PreferencesManager& preferences) {
        if (const std::optional<QPointF> position = preferences.settingsWindowPosition())
            stored = position->toPoint();
    });
    return stored;
}

QString savedPrompt(LangCardoraSession& session, const QString& deck)
{
    QString prompt;
    session.editPreferences([&](PreferencesManager& preferences) {
        if (const auto configuration = preferences.getDeckConfiguration(deck))
            prompt = configuration->prompt;
    });
    return prompt;
}

// A user's drag, in three parts: the left button down at the point (with
// Alt held for the window manager's own move), the pointer carried by the
// offset in small steps at a hand's pace (1.5 s for all of them, well past
// the 0.4 s after which Qt takes a lost focus for leaving the application),
// and the button up. However far behind the app is, the window ends where
// the pointer took it.
void pressAt(QPoint from, bool withAlt)
{
    QStringList steps;
    if (withAlt)
        steps << QStringLiteral("keydown") << QStringLiteral("alt");
    steps << QStringLiteral("mousemove") << QString::number(from.x()) << QString::number(from.y())
          << QStringLiteral("mousedown") << QStringLiteral("1");
    desktop::xdotool(steps);
}

// Steps first to last of count, each a motion event of its own.
void moveAlong(QPoint from, QPoint offset, int first, int last, int count)
{
    QStringList steps;
    const QString pause = QString::number(1.5 / count, 'f', 4);
    for (int step = first; step <= last; ++step) {
        const QPoint at = from + offset * step / count;
        steps << QStringLiteral("sleep") << pause << QStringLiteral("mousemove") << QString::number(at.x())
              << QString::number(at.y());
    }
    if (!steps.isEmpty())
        desktop::xdotool(steps);
}

void releaseFrom(bool withAlt)
{
    QStringList steps{QStringLiteral("mouseup"), QStringLiteral("1")};
    if (withAlt)
        steps << QStringLiteral("keyup") << QStringLiteral("alt");
    desktop::xdotool(steps);
}

// While the user drags, cardora may be stopped (SIGSTOP), then let go on:
// it reads what it missed at once, in the chunks Qt reads the X events in.
enum class Stopped {
    never,
    // The whole drag, its release included.
    wholeDrag,
    // Until half the way, then let go on with the button still held.
    firstHalf,
};
} // namespace

Q_DECLARE_METATYPE(Stopped)

class SettingsFocusE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    // The settings window hidden by a click into another program stays
    // hidden when the hot key brings up the card editor: everything typed
    // goes to the editor.
    void theEditorKeepsTheKeyboardAfterTheSettingsWindowHid()
    {
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        sandbox.writePreferences(basicCardsWithoutAi());
        const auto cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), waitLimitMs);
        LangChildWindow other(QStringLiteral("selected_text_window"), {QStringLiteral("first selection")});

        // The settings window, opened from the editor with Ctrl+",".
        QString why;
        QVERIFY2(!desktop::editorOver(other, &why).isEmpty(), qPrintable(why));
        pressKeys(QStringLiteral("ctrl+comma"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), visibleWindowsNamed(settingsTitle).first(), waitLimitMs);

        // The user goes to the other program: the settings window hides.
        desktop::xdotool({QStringLiteral("windowactivate"), other.window()});
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).isEmpty(), waitLimitMs);
        // An editor still up from before is closed with its own key.
        if (!visibleWindowsNamed(editorTitle).isEmpty()) {
            pressKeys(QStringLiteral("ctrl+alt+a"));
            QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(editorTitle).isEmpty(), waitLimitMs);
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), waitLimitMs);
        }

        // Select text there, press the hot key: the editor has the keyboard.
        pressKeys(QStringLiteral("ctrl+a"));
        pressKeys(QStringLiteral("ctrl+alt+a"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(editorTitle).size(), 1, waitLimitMs);
        const QString editor = visibleWindowsNamed(editorTitle).first();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), editor, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Anki connected")), waitLimitMs);
        QVERIFY(visibleWindowsNamed(settingsTitle).isEmpty());

        pressKeys(QStringLiteral("ctrl+a"));
        desktop::typeText(QStringLiteral("front typed"));
        pressKeys(QStringLiteral("Tab"));
        desktop::typeText(QStringLiteral("back typed"));
        QCOMPARE(activeWindow(), editor);
        pressKeys(QStringLiteral("ctrl+Return"));

        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), 1, waitLimitMs);
        const StubAnkiConnect::Note note = sandbox.anki.addedNotes().first();
        QCOMPARE(note.model, QStringLiteral("Basic"));
        QCOMPARE(note.fields.value(QStringLiteral("Front")), QStringLiteral("front typed"));
        QCOMPARE(note.fields.value(QStringLiteral("Back")), QStringLiteral("back typed"));
        QVERIFY(visibleWindowsNamed(settingsTitle).isEmpty());
    }

    // A tap on the editor's header (a press and release with no gap, as a
    // touchpad sends) moves nothing: the editor does not follow the pointer.
    void aTapOnTheEditorsHeaderLeavesItWhereItIs()
    {
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        sandbox.writePreferences(basicCardsWithoutAi());
        const auto cardora = sandbox.start();
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), waitLimitMs);
        LangChildWindow other(QStringLiteral("selected_text_window"), {QStringLiteral("some words")});
        QString why;
        const QString editor = desktop::editorOver(other, &why);
        QVERIFY2(!editor.isEmpty(), qPrintable(why));
        const std::optional<QRect> frame = desktop::windowGeometry(editor);
        QVERIFY(frame);
        const QPoint header(frame->center().x(), frame->top() + 12);
        for (int tap = 0; tap < 4; ++tap) {
            desktop::xdotool({QStringLiteral("mousemove"), QString::number(header.x()), QString::number(header.y()),
                              QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mouseup"),
                              QStringLiteral("1")});
            // The pointer goes on its way.
            for (int step = 1; step <= 10; ++step)
                desktop::xdotool({QStringLiteral("mousemove"), QString::number(header.x() - 15 * step),
                                  QString::number(header.y() + 20 * step)});
            QTest::qWait(200);
            QCOMPARE(desktop::windowGeometry(editor)->topLeft(), frame->topLeft());
        }
    }

    // Moving the settings window is not leaving Cardora: dragged by its
    // background or with the window manager's Alt+drag, it follows the
    // pointer and stays shown, the deck editor open with its unsaved prompt,
    // and its new place is stored once it rests. A click on another program
    // still hides it, and a tray click then opens only the menu.
    void movingTheSettingsWindowKeepsItShown_data()
    {
        QTest::addColumn<bool>("withAlt");
        // The motion events of the drag.
        QTest::addColumn<int>("steps");
        QTest::addColumn<Stopped>("stopped");
        QTest::newRow("dragged by its background") << false << 30 << Stopped::never;
        QTest::newRow("dragged by its background while Cardora is busy") << false << 30 << Stopped::wholeDrag;
        // More events than Qt reads at once: a step of the drag between two
        // chunks finds its button up on the server.
        QTest::newRow("a long drag while Cardora is busy") << false << 300 << Stopped::wholeDrag;
        QTest::newRow("Cardora busy until half the drag") << false << 60 << Stopped::firstHalf;
        QTest::newRow("the window manager's Alt+drag") << true << 30 << Stopped::never;
    }
    void movingTheSettingsWindowKeepsItShown()
    {
        QFETCH(bool, withAlt);
        QFETCH(int, steps);
        QFETCH(Stopped, stopped);
        if (QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty())
            QSKIP("no tray host (trayer) installed: scripts/install-deps");
        TrayHost tray;
        QVERIFY(tray.started());
        QVERIFY(QTest::qWaitFor(&TrayHost::ready, waitLimitMs));
        LangCardoraSession session;
        session.sandbox.writePreferences(basicCardsWithoutAi());
        session.placeEditorAside();
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.showEditorFor(QStringLiteral("some words")), qPrintable(session.failure()));
        const QString other = session.otherWindow();
        // The other program down at the left, where neither of ours lies.
        desktop::xdotool({QStringLiteral("windowmove"), other, QStringLiteral("40"), QStringLiteral("930")});
        QTRY_VERIFY_WITH_TIMEOUT(desktop::windowGeometry(other).value_or(QRect()).top() > 900, waitLimitMs);

        // Settings from the editor, the deck editor open, a prompt typed.
        pressKeys(QStringLiteral("ctrl+comma"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        const QString settings = visibleWindowsNamed(settingsTitle).first();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), settings, waitLimitMs);
        QVERIFY2(session.typeIntoNewDeckPrompt(QStringLiteral("Short cards")), qPrintable(session.failure()));
        std::optional<QRect> prompt = session.deckPromptField();
        QVERIFY2(prompt, qPrintable(session.failure()));
        const std::optional<QRect> before = desktop::windowGeometry(settings);
        QVERIFY(before);
        const auto settingsAt = [&settings] { return desktop::windowGeometry(settings).value_or(QRect()).topLeft(); };
        const auto settingsShown = [&] { return visibleWindowsNamed(settingsTitle) == QStringList{settings}; };

        // Dragged by the deck editor's margin beside the prompt.
        const QPoint grip(prompt->left() - 10, prompt->center().y());
        const QPoint offset(-120, -80);
        const pid_t cardora = pid_t(session.cardora().processId());
        // However the drag goes, cardora goes on and the button comes up, so
        // the session can end and the next test has the pointer free.
        bool stoppedNow = false;
        bool held = false;
        const auto cleanUp = qScopeGuard([&] {
            if (stoppedNow)
                ::kill(cardora, SIGCONT);
            if (held)
                releaseFrom(withAlt);
        });
        if (stopped != Stopped::never) {
            QCOMPARE(::kill(cardora, SIGSTOP), 0);
            stoppedNow = true;
        }
        pressAt(grip, withAlt);
        held = true;
        const int half = steps / 2;
        if (stopped == Stopped::firstHalf) {
            moveAlong(grip, offset, 1, half, steps);
            QCOMPARE(::kill(cardora, SIGCONT), 0);
            stoppedNow = false;
            // Cardora catches up with the pointer while the button is held.
            const QPoint halfWay = before->topLeft() + offset * half / steps;
            QTRY_VERIFY2_WITH_TIMEOUT(settingsAt() == halfWay,
                                      qPrintable(QStringLiteral("the settings window is not half way; shown: ")
                                                 + desktop::describeCardoraWindows()), waitLimitMs);
            moveAlong(grip, offset, half + 1, steps, steps);
        } else {
            moveAlong(grip, offset, 1, steps, steps);
        }
        releaseFrom(withAlt);
        held = false;
        if (stoppedNow) {
            QCOMPARE(::kill(cardora, SIGCONT), 0);
            stoppedNow = false;
        }
        // The window went with the pointer, all the way.
        const QPoint target = before->topLeft() + offset;
        QTRY_VERIFY2_WITH_TIMEOUT(settingsAt() == target,
                                  qPrintable(QStringLiteral("the settings window did not go with the pointer to (%1, %2); shown: ")
                                                 .arg(target.x())
                                                 .arg(target.y())
                                             + desktop::describeCardoraWindows()), waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(storedSettingsPosition(session), settingsAt(), waitLimitMs);
        QVERIFY2(settingsShown(), qPrintable(desktop::describeCardoraWindows()));
        QCOMPARE(activeWindow(), settings);

        // The prompt is as it was typed: typed on at its end (a click back
        // into it, since a press on the editor's margin gives the keyboard
        // to its scroll area), it is saved whole.
        prompt = session.deckPromptField();
        QVERIFY2(prompt, qPrintable(session.failure()));
        desktop::click(prompt->center());
        pressKeys(QStringLiteral("ctrl+End"));
        desktop::typeText(QStringLiteral(" with examples"));
        QVERIFY2(session.clickOn(QStringLiteral("Save Configuration")), qPrintable(session.failure()));
        QTRY_COMPARE_WITH_TIMEOUT(savedPrompt(session, QStringLiteral("Default")), QStringLiteral("Short cards with examples"), waitLimitMs);

        // A click on the other program hides the window.
        desktop::click(desktop::windowGeometry(other).value_or(QRect()).center());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).isEmpty(), waitLimitMs);

        // A click on the tray icon: the menu, and only the menu.
        desktop::clickTrayIcon();
        QVERIFY2(QTest::qWaitFor(&desktop::trayMenuShown, waitLimitMs), qPrintable(desktop::describeCardoraWindows()));
        pressKeys(QStringLiteral("Down"));
        QVERIFY2(desktop::trayMenuShown() && visibleWindowsNamed(settingsTitle).isEmpty(),
                 qPrintable(desktop::describeCardoraWindows()));
        pressKeys(QStringLiteral("Escape"));
        QTRY_VERIFY_WITH_TIMEOUT(!desktop::trayMenuShown(), waitLimitMs);
        QVERIFY2(visibleWindowsNamed(settingsTitle).isEmpty(), qPrintable(desktop::describeCardoraWindows()));
    }
};

CARDORA_TEST(SettingsFocusE2eTest)
#include "SettingsFocusE2eTest.moc"
