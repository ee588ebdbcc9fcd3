#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "TestRegistry.h"

#include "model/PreferencesManager.h"

#include <QFile>
#include <QTest>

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
} // namespace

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
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), 20000);
        LangChildWindow other(QStringLiteral("selected_text_window"), {QStringLiteral("first selection")});

        // The settings window, opened from the editor with Ctrl+",".
        QString why;
        QVERIFY2(!desktop::editorOver(other, &why).isEmpty(), qPrintable(why));
        pressKeys(QStringLiteral("ctrl+comma"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), visibleWindowsNamed(settingsTitle).first(), 20000);

        // The user goes to the other program: the settings window hides.
        desktop::xdotool({QStringLiteral("windowactivate"), other.window()});
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).isEmpty(), 20000);
        // An editor still up from before is closed with its own key.
        if (!visibleWindowsNamed(editorTitle).isEmpty()) {
            pressKeys(QStringLiteral("ctrl+alt+a"));
            QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(editorTitle).isEmpty(), 20000);
            QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.window(), 20000);
        }

        // Select text there, press the hot key: the editor has the keyboard.
        pressKeys(QStringLiteral("ctrl+a"));
        pressKeys(QStringLiteral("ctrl+alt+a"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(editorTitle).size(), 1, 20000);
        const QString editor = visibleWindowsNamed(editorTitle).first();
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), editor, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Anki connected")), 20000);
        QVERIFY(visibleWindowsNamed(settingsTitle).isEmpty());

        pressKeys(QStringLiteral("ctrl+a"));
        desktop::typeText(QStringLiteral("front typed"));
        pressKeys(QStringLiteral("Tab"));
        desktop::typeText(QStringLiteral("back typed"));
        QCOMPARE(activeWindow(), editor);
        pressKeys(QStringLiteral("ctrl+Return"));

        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), 1, 20000);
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
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), 20000);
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
};

CARDORA_TEST(SettingsFocusE2eTest)
#include "SettingsFocusE2eTest.moc"
