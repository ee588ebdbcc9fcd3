// A diagram saved as occlusion cards while its user is at the limit of
// tasks: the labels are read on the thread cardora made at its start, the
// text engine makes none of its own (OpenMP would end the process on a
// thread refused), and the notes reach Anki. Cardora runs with the
// environment users have: no OpenMP setting holds its engine back.
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "ProcessProbe.h"
#include "TaskLimit.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "language_cards/ImageOcclusionWorkflow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {

QByteArrayList environmentOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split('\0') : QByteArrayList();
}
} // namespace

class RecognitionAtTaskLimitE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        requireDesktopAndProgram();
        // Cardora inherits the test's environment: none of the settings a
        // test run might have put there to keep OpenMP to one thread.
        for (const char* name : {"OMP_THREAD_LIMIT", "OMP_NUM_THREADS", "OMP_MAX_ACTIVE_LEVELS"})
            qunsetenv(name);
    }

    // Held at the limit as the recognition starts, as a user meets it; or
    // with a little room left from the save on, which the engine's team
    // would take part of before it was refused the rest.
    void theCardIsSavedAtTheLimit_data()
    {
        QTest::addColumn<bool>("atRecognition");
        QTest::addColumn<int>("room");
        QTest::newRow("held as the recognition starts") << true << 0;
        QTest::newRow("two tasks of room from the save on") << false << 2;
    }
    void theCardIsSavedAtTheLimit()
    {
        QFETCH(bool, atRecognition);
        QFETCH(int, room);
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        const QString deck = QStringLiteral("Anatomy");
        prepareOcclusionDeck(sandbox, deck, true);
        QVERIFY2(session.start(), qPrintable(session.failure()));
        CardoraProcess& cardora = session.cardora();
        const qint64 pid = cardora.processId();
        const QStringList started = threadNames(pid);
        QVERIFY(!started.isEmpty());
        for (const QByteArray& variable : environmentOf(pid))
            QVERIFY2(!variable.startsWith("OMP_"), variable.constData());
        TaskLimit limit{pid_t(pid)};
        if (!limit.usable())
            QSKIP("No pids control group can be made here to hold root's tasks");

        QVERIFY2(session.showEditorFor(QStringLiteral("lungs")), qPrintable(session.failure()));
        QVERIFY2(session.switchToImageOcclusion(), qPrintable(session.failure()));
        QTemporaryDir folder;
        const QString file = writeTwoLabelDiagram(folder);
        QVERIFY2(session.dragPictureOntoField(file, {QStringLiteral("Drop Diagram"), QStringLiteral("Question (Front)")}),
                 qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("✅ Loaded local image")), waitLimitMs);
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        const QStringList read = threadNames(pid);
        if (!atRecognition)
            QVERIFY(limit.reach(room));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("   Recognising text in a ")) || cardora.hasExited(),
                                 waitLimitMs);
        if (atRecognition)
            QVERIFY(limit.reach(room));

        // The labels are read, and the notes made of them reach Anki.
        QTRY_VERIFY2_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("✅ Created 2 image occlusion notes"))
                                      || cardora.hasLine(QStringLiteral("❌ Image occlusion failed"))
                                      || cardora.hasExited(),
                                  qPrintable(cardora.lines().join(u'\n')), waitLimitMs);
        QVERIFY2(!cardora.hasExited(), qPrintable(cardora.lines().join(u'\n') + cardora.standardError()));
        QVERIFY2(cardora.hasLine(QStringLiteral("✅ Vision detected ")),
                 qPrintable(cardora.lines().join(u'\n')));
        QCOMPARE(sandbox.anki.addedNotes().size(), 2);
        for (const StubAnkiConnect::Note& note : sandbox.anki.addedNotes()) {
            QCOMPARE(note.model, QString::fromLatin1(ImageOcclusionWorkflow::modelName));
            QCOMPARE(note.deck, deck);
        }
        // The recognition and the save made no thread; nor did the road
        // from the start on.
        const QStringList now = threadNames(pid);
        QVERIFY2(now.size() <= read.size(),
                 qPrintable(QStringLiteral("with the picture read: %1\nnow: %2").arg(read.join(u','), now.join(u','))));
        QVERIFY2(now.size() <= started.size(),
                 qPrintable(QStringLiteral("after the start: %1\nnow: %2").arg(started.join(u','), now.join(u','))));
        QVERIFY(!cardora.hasExited());
    }
};

CARDORA_TEST(RecognitionAtTaskLimitE2eTest)
#include "RecognitionAtTaskLimitE2eTest.moc"
