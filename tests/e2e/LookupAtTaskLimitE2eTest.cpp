// Cardora reaching its backend by host name, as it reaches the real one,
// after it sat idle long enough for its connections to close and for any
// thread a lookup left to expire: a draft asked at its user's limit of
// tasks goes through and makes no thread, the next one after the limit is
// lifted too, and a quit at the limit ends at once and whole.
#include "CardoraProcess.h"
#include "Desktop.h"
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "ProcessProbe.h"
#include "TaskLimit.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {

// Longer than the manager keeps an idle connection (120 s) and Qt's lookup
// pool a thread (30 s).
constexpr int idleMs = 130'000;

const QString drafted = QStringLiteral("✅ [AI] Draft applied for cardType: Basic");

} // namespace

class LookupAtTaskLimitE2eTest : public E2eTestCase {
    Q_OBJECT
private:
    std::unique_ptr<LangCardoraSession> m_session;

    int draftsApplied() const { return int(m_session->cardora().lines().filter(drafted).size()); }

    // The hot key over another program's selection, then the draft the
    // editor asks for; the editor is dismissed again.
    bool draftFor(const QString& text)
    {
        const int before = draftsApplied();
        m_session->sandbox.backend.enqueueCompletion(QStringLiteral("QUESTION: What is %1?\nANSWER: A word").arg(text));
        if (!m_session->showEditorFor(text))
            return false;
        const bool applied = QTest::qWaitFor([&] { return draftsApplied() > before; }, waitLimitMs);
        desktop::pressKeys(QStringLiteral("Escape"));
        const bool dismissed = QTest::qWaitFor(
            [] { return desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(); }, waitLimitMs);
        return applied && dismissed;
    }

private slots:
    void initTestCase()
    {
        requireDesktopAndProgram();
        m_session = std::make_unique<LangCardoraSession>();
        CardoraSandbox& sandbox = m_session->sandbox;
        sandbox.writePreferences(
            CardoraSandbox::cardPreferences(QStringLiteral("Default"), QStringLiteral("Basic"), true).toJson());
        sandbox.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"));
        QUrl byName = sandbox.backend.url();
        byName.setHost(QStringLiteral("localhost"));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("CARDORA_BACKEND_URL"), byName.toString());
        QVERIFY2(m_session->start(environment), qPrintable(m_session->failure()));
        QTRY_VERIFY_WITH_TIMEOUT(m_session->cardora().hasLine(QStringLiteral("User identified")), waitLimitMs);
    }
    void cleanupTestCase() { m_session.reset(); }

    void aDraftByNameAtTheLimitGoesThroughAfterAnIdleSpell()
    {
        CardoraProcess& cardora = m_session->cardora();
        const qint64 pid = cardora.processId();
        TaskLimit limit{pid_t(pid)};
        if (!limit.usable())
            QSKIP("No pids control group can be made here to hold root's tasks");
        const QStringList started = threadNames(pid);

        // A first draft by name: it makes no thread.
        QVERIFY2(draftFor(QStringLiteral("heart")), qPrintable(m_session->failure() + cardora.lines().join(u'\n')));
        QVERIFY2(threadNames(pid).size() <= started.size(),
                 qPrintable(threadNames(pid).join(u',') + QStringLiteral("\nafter start: ") + started.join(u',')));

        // Left alone, then its user at the limit.
        QTest::qWait(idleMs);
        QVERIFY(limit.reach());
        const int calls = int(m_session->sandbox.backend.functionCalls().size());
        QVERIFY2(draftFor(QStringLiteral("lung")), qPrintable(m_session->failure() + cardora.lines().join(u'\n')));
        QCOMPARE(int(m_session->sandbox.backend.functionCalls().size()), calls + 1);
        QVERIFY2(!cardora.standardError().contains(QStringLiteral("Thread creation error")),
                 qPrintable(cardora.standardError()));
        QVERIFY2(threadNames(pid).size() <= started.size(),
                 qPrintable(threadNames(pid).join(u',') + QStringLiteral("\nafter start: ") + started.join(u',')));

        // The limit lifted, the next one goes through as well.
        limit.lift();
        QVERIFY2(draftFor(QStringLiteral("liver")), qPrintable(m_session->failure() + cardora.lines().join(u'\n')));
        QCOMPARE(int(m_session->sandbox.backend.functionCalls().size()), calls + 2);

        // A quit at the limit waits for no lookup.
        QVERIFY(limit.reach());
        QVERIFY(::kill(pid_t(pid), SIGTERM) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasExited(), waitLimitMs);
        QVERIFY2(!cardora.wasKilled() && cardora.exitCode() == 0, qPrintable(cardora.lines().join(u'\n')));
    }
};

CARDORA_TEST(LookupAtTaskLimitE2eTest)
#include "LookupAtTaskLimitE2eTest.moc"
