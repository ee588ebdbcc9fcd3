// Cardora at its user's limit of tasks, after its thread pools sat idle for
// longer than a pool keeps an idle thread: a large photo dragged onto the
// editor is told its cause at the field, the editor keeps answering, the
// next drop once the limit is lifted reads, and a quit at the limit runs
// whole.
#include "Desktop.h"
#include "E2eTestCase.h"
#include "FlatJpeg.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "PingProber.h"
#include "TaskLimit.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "base/PictureReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {
const QStringList dropField{QStringLiteral("Drop Diagram"), QStringLiteral("Question (Front)")};

// Longer than Qt's pools keep a thread that has nothing to do (30 s).
constexpr int poolExpiryMs = 35'000;

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
}
} // namespace

class TaskLimitE2eTest : public E2eTestCase {
    Q_OBJECT
private:
    std::unique_ptr<LangCardoraSession> m_session;
    QTemporaryDir m_folder;

    bool linesSince(qsizetype seen, const QString& fragment) const
    {
        const QStringList lines = m_session->cardora().lines().mid(seen);
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(fragment); });
    }

private slots:
    void initTestCase()
    {
        requireDesktopAndProgram();
        m_session = std::make_unique<LangCardoraSession>();
        prepareOcclusionDeck(m_session->sandbox, QStringLiteral("Anatomy"), true);
        QVERIFY2(m_session->start(), qPrintable(m_session->failure()));
        QVERIFY2(m_session->showEditorFor(QStringLiteral("heart")), qPrintable(m_session->failure()));
        QVERIFY2(m_session->switchToImageOcclusion(), qPrintable(m_session->failure()));
    }
    void cleanupTestCase() { m_session.reset(); }

    void aDropAtTheLimitIsToldAndTheNextOneReads()
    {
        CardoraProcess& cardora = m_session->cardora();
        TaskLimit limit(pid_t(cardora.processId()));
        if (!limit.usable())
            QSKIP("No pids control group can be made here to hold root's tasks");
        const QString photo = m_folder.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(writeText(photo, FlatJpeg{QSize(4000, 3000)}.bytes()));
        PingProber prober;
        QVERIFY(prober.ready());
        prober.start(m_session->editorWindow().toUInt());

        // The editor left alone until its pools would have let their
        // threads go, then its user at the limit.
        QTest::qWait(poolExpiryMs);
        QVERIFY(limit.reach());
        qsizetype seen = cardora.lines().size();
        QVERIFY2(m_session->dragPictureOntoField(photo, dropField), qPrintable(m_session->failure()));
        QTRY_VERIFY_WITH_TIMEOUT(linesSince(seen, QStringLiteral("❌ File is not a valid image")), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(m_session->shows(PictureReader::atTaskLimitText()), waitLimitMs);
        // The editor goes on answering: pings sent from now on come back.
        const qsizetype answered = prober.answered();
        QTRY_VERIFY_WITH_TIMEOUT(prober.answered() > answered + 5, waitLimitMs);
        QVERIFY(!cardora.hasExited());

        limit.lift();
        seen = cardora.lines().size();
        QVERIFY2(m_session->dragPictureOntoField(photo, dropField), qPrintable(m_session->failure()));
        QTRY_VERIFY_WITH_TIMEOUT(linesSince(seen, QStringLiteral("✅ Loaded local image")), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!m_session->shows(PictureReader::atTaskLimitText()), waitLimitMs);
        prober.stop();

        // A quit at the limit: whole, as the tray's Quit.
        QVERIFY(limit.reach());
        seen = cardora.lines().size();
        QVERIFY(::kill(pid_t(cardora.processId()), SIGTERM) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasExited(), waitLimitMs);
        QVERIFY2(!cardora.wasKilled() && cardora.exitCode() == 0, qPrintable(cardora.lines().join(u'\n')));
        QVERIFY2(!linesSince(seen, QStringLiteral("not handed over")), qPrintable(cardora.lines().join(u'\n')));
    }
};

CARDORA_TEST(TaskLimitE2eTest)
#include "TaskLimitE2eTest.moc"
