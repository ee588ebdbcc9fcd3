// Cardora started with little room under its user's limit of tasks either
// works (the hot key brings up the editor) or says it cannot and ends with
// 1, its lock let go, at every room from none up: it never hangs half made
// or is ended by a library's abort.
#include "CardoraProcess.h"
#include "CardoraSandbox.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "TaskLimit.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "app/SingleInstanceLock.h"
#include "app/StartRefusal.h"

#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

class StartRoomE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void initTestCase() { requireDesktopAndProgram(); }

    void aStartWorksOrSaysItCannot()
    {
        if (::geteuid() != 0)
            QSKIP("Needs root's pids groups to give a start an exact room");
        CardoraSandbox sandbox;
        sandbox.completeOnboarding();
        int worked = 0;
        int refused = 0;
        for (int room = 0; room <= 32; ++room) {
            // Room for that many tasks besides its own first thread. Root's
            // tasks count against no RLIMIT_NPROC: the group stands in for it.
            PidsGroup group(QStringLiteral("cardora-start-room-%1-%2").arg(::getpid()).arg(room));
            if (!group.setMax(QByteArray::number(room + 1)))
                QSKIP("No pids control group can be made here");
            CardoraProcess cardora;
            cardora.setChildSetUp([&group] { group.enter(); });
            cardora.start(CardoraSandbox::program(), sandbox.environment());
            const QString context = QStringLiteral("room %1: ").arg(room);
            QTRY_VERIFY2_WITH_TIMEOUT(cardora.hasExited() || cardora.hasLine(StartRefusal::line)
                                          || cardora.hasLine(QStringLiteral("✅ Hotkeys registered")),
                                      qPrintable(context + cardora.lines().join(u'\n')), waitLimitMs);
            if (cardora.hasLine(QStringLiteral("✅ Hotkeys registered"))) {
                // It works: the hot key brings up the editor.
                LangChildWindow other(QStringLiteral("selected_text_window"), {QStringLiteral("room to work")});
                QString why;
                QVERIFY2(!desktop::editorOver(other, &why).isEmpty(), qPrintable(context + why));
                QVERIFY(::kill(pid_t(cardora.processId()), SIGTERM) == 0);
                QTRY_VERIFY_WITH_TIMEOUT(cardora.hasExited(), waitLimitMs);
                QVERIFY2(!cardora.wasKilled() && cardora.exitCode() == 0,
                         qPrintable(context + cardora.lines().join(u'\n')));
                ++worked;
                qInfo("room %d: works", room);
                if (worked == 2)
                    break; // more room only works the same
                continue;
            }
            QVERIFY2(cardora.hasLine(StartRefusal::line) || cardora.exitCode() == 1,
                     qPrintable(context + cardora.lines().join(u'\n') + cardora.standardError()));
            ++refused;
            // Its lock is let go at once: the next start is not told that
            // Cardora is running.
            QTRY_VERIFY2_WITH_TIMEOUT(cardora.hasLine(StartRefusal::line), qPrintable(context + cardora.standardError()),
                                      waitLimitMs);
            SingleInstanceLock lock(sandbox.runtimeDirectory() + QStringLiteral("/cardora.lock"));
            QVERIFY2(lock.tryAcquire(), qPrintable(context + QStringLiteral("the lock is still held")));
            lock.release();
            // Where the display could show the sentence, the user closes it.
            QTRY_VERIFY_WITH_TIMEOUT(cardora.hasExited()
                                         || !desktop::visibleWindowsNamed(StartRefusal::title).isEmpty(),
                                     waitLimitMs);
            qInfo("room %d: refused%s", room, cardora.hasExited() ? "" : ", in a window too");
            if (!cardora.hasExited()) {
                const QString box = desktop::visibleWindowsNamed(StartRefusal::title).value(0);
                desktop::xdotool({QStringLiteral("windowactivate"), box});
                QTRY_COMPARE_WITH_TIMEOUT(desktop::activeWindow(), box, waitLimitMs);
                desktop::pressKeys(QStringLiteral("Return"));
            }
            QTRY_VERIFY2_WITH_TIMEOUT(cardora.hasExited(), qPrintable(context + cardora.lines().join(u'\n')),
                                      waitLimitMs);
            QVERIFY2(!cardora.wasKilled() && cardora.exitCode() == 1,
                     qPrintable(context + cardora.lines().join(u'\n') + cardora.standardError()));
        }
        QVERIFY2(refused > 0 && worked > 0, qPrintable(QStringLiteral("%1 refused, %2 worked").arg(refused).arg(worked)));
    }
};

CARDORA_TEST(StartRoomE2eTest)
#include "StartRoomE2eTest.moc"
