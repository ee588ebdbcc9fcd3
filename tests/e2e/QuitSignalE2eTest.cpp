// A log-out or kill ends cardora by the road of its own Quit: SIGTERM right
// after the card editor was moved still stores the editor's frame, leaves no
// folder of its own in the temporary folder and exits with 0.
#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace cardora;
using namespace cardora::test;

namespace {
QJsonObject windowState(const CardoraSandbox& sandbox)
{
    QFile file(sandbox.dataHome() + QStringLiteral("/CardoraSystem/window_state.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}
} // namespace

class QuitSignalE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void quitSignalsRunTheQuitRoad_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void quitSignalsRunTheQuitRoad()
    {
        QFETCH(int, signalNumber);
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        sandbox.writePreferences(
            CardoraSandbox::cardPreferences(QStringLiteral("Default"), QStringLiteral("Basic"), false).toJson());
        QTemporaryDir temporary;
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        const auto cardora = sandbox.start(environment);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasLine(QStringLiteral("✅ Hotkeys registered")), 20000);
        LangChildWindow other(QStringLiteral("selected_text_window"), {QStringLiteral("a few words")});
        QString why;
        const QString editor = desktop::editorOver(other, &why);
        QVERIFY2(!editor.isEmpty(), qPrintable(why));
        const std::optional<QRect> before = desktop::windowGeometry(editor);
        QVERIFY(before);
        // Somewhere the editor has never been.
        const QPoint target(before->x() > 300 ? 40 : 420, before->y() > 300 ? 30 : 360);
        desktop::xdotool({QStringLiteral("windowmove"), editor, QString::number(target.x()), QString::number(target.y())});
        QTRY_VERIFY_WITH_TIMEOUT(desktop::windowGeometry(editor) && desktop::windowGeometry(editor)->topLeft() != before->topLeft(),
                                 20000);
        const QPoint moved = desktop::windowGeometry(editor)->topLeft();

        // At once: the frame's write waits for the window to rest.
        QCOMPARE(::kill(pid_t(cardora->processId()), signalNumber), 0);
        QTRY_VERIFY_WITH_TIMEOUT(cardora->hasExited(), 20000);
        QVERIFY(!cardora->wasKilled());
        QCOMPARE(cardora->exitCode(), 0);
        QVERIFY(cardora->hasLine(QStringLiteral("👋 Quitting on signal %1").arg(signalNumber)));

        const QJsonObject state = windowState(sandbox);
        // Qt's frame of the window and the window manager's may differ by the decoration.
        const QPoint stored(state.value(QStringLiteral("mainWindowX")).toInt(), state.value(QStringLiteral("mainWindowY")).toInt());
        QVERIFY2((stored - moved).manhattanLength() <= 40,
                 qPrintable(QStringLiteral("stored %1,%2, moved to %3,%4")
                                .arg(stored.x()).arg(stored.y()).arg(moved.x()).arg(moved.y())));
        QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }
};

CARDORA_TEST(QuitSignalE2eTest)
#include "QuitSignalE2eTest.moc"
