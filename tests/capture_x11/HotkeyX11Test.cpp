#include "FakeAlerts.h"
#include "HelperProcess.h"
#include "TestRegistry.h"

#include "capture/HotkeyManager.h"
#include "platform/X11KeyboardTap.h"

#include <QProcess>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
bool xdotool(const QStringList& args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}
} // namespace

class HotkeyX11Test : public QObject {
    Q_OBJECT
private slots:
    void chordReachesTheHandlerAndNotTheFocusedWindow()
    {
        HelperProcess window("selection_window", {"Gedit", ""});
        QVERIFY(window.waitForLine("ready"));
        QVERIFY(window.waitUntilFrontmost());

        FakeAlerts alerts;
        HotkeyManager manager(KeyboardTap::systemFactory(), alerts);
        int calls = 0;
        QVERIFY(manager.registerHotkey([&] { ++calls; }));
        QVERIFY(manager.eventTap() && manager.eventTap()->isEnabled());

        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        QTRY_COMPARE(calls, 1);
        // Caps Lock on: still the chord.
        QVERIFY(xdotool({"key", "Caps_Lock", "ctrl+alt+a", "Caps_Lock"}));
        QTRY_COMPARE(calls, 2);
        // The window still gets ordinary keys, and got none of the chord's.
        QVERIFY(xdotool({"key", "b"}));
        QVERIFY(window.waitForLine("text:b"));
        for (const QString& line : window.lines())
            QVERIFY2(!line.startsWith("text:") || line == "text:b", qPrintable(line));
        QVERIFY(alerts.shown.isEmpty());

        manager.unregisterHotkey();
        QVERIFY(xdotool({"key", "ctrl+alt+a"}));
        QTest::qWait(200);
        QCOMPARE(calls, 2);
    }

    void chordHeldByAnotherClientFailsWithTheCriticalAlert()
    {
        FakeAlerts alerts;
        HotkeyManager manager(KeyboardTap::systemFactory(), alerts);
        {
            HelperProcess holder("grab_chord", {});
            QVERIFY(holder.waitForLine("grabbed"));
            QVERIFY(!manager.registerHotkey([] {}));
            QVERIFY(!manager.registerHotkey([] {})); // the shell's retry
            QVERIFY(!manager.eventTap());
            QTRY_COMPARE(alerts.shown.size(), 1);
            QCOMPARE(alerts.shown.first().messageText, "Failed to Register Hotkey");
            QCOMPARE(alerts.shown.first().style, Alert::Style::Critical);
        }
        // Free again once the other client is gone.
        QTRY_VERIFY_WITH_TIMEOUT(manager.registerHotkey([] {}), 10000);
        QVERIFY(manager.eventTap()->isEnabled());
    }
};

CARDORA_TEST(HotkeyX11Test)
#include "HotkeyX11Test.moc"
