// A quit that comes while a diagram's labels are being recognised waits for
// neither the picture's decode nor the recognition: it runs whole before a
// desktop's second SIGTERM, four seconds after the first, would kill it.
// A recognition is stopped, or left behind when it does not end within the
// quit's second, and a line says so. A recognizer that reaches its next word
// says how many words it read after the stop: none, as Tesseract asks before
// every word whether to go on and reads no further once told to stop (the
// word under way when the stop comes is finished, and not counted). Either
// way the clipboard cardora owns (what the user had copied, put back after
// the capture) goes to the desktop's clipboard manager, and pastes after
// cardora is gone.
#include "E2eTestCase.h"
#include "EncodedImages.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "Sanitized.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace cardora;
using namespace cardora::test;

namespace {
const QString leftRunning = QStringLiteral("⚠️ Text recognition left running at quit");
const QString stoppedAt = QStringLiteral("🔍 Recognition stopped: ");

// What a paste of the clipboard as text gets; nothing when no one answers.
std::optional<QString> pastedText()
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForFinished(waitLimitMs) || xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(xclip.readAllStandardOutput());
}
} // namespace

class RecognitionQuitE2eTest : public E2eTestCase {
    Q_OBJECT
private slots:
    void aQuitDuringRecognitionRunsWholeAtOnce_data()
    {
        QTest::addColumn<QByteArray>("picture");
        // Whether the quit comes once the recognizer says it reads the
        // words, past the model's load and the page's layout: from then on
        // it stops at its next word, and the planner of its closer look at
        // its next row, and it says so before it lets go of its page. Whether
        // it has also let go of the page within the quit's second of wall
        // time depends on the machine's load (under the sanitizers on a
        // loaded machine the release of a page of 600 words alone takes a
        // good part of it): a recognition left behind is told, never a
        // failure, on either page.
        QTest::addColumn<bool>("whileReadingWords");
        // Six hundred labels, read for about twelve seconds of processor
        // time (twenty under the sanitizers).
        QImage atlas(4000, 3000, QImage::Format_RGB32);
        atlas.fill(Qt::white);
        {
            QPainter painter(&atlas);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(28);
            painter.setFont(font);
            const QStringList words{QStringLiteral("Ventricle"), QStringLiteral("Aorta"), QStringLiteral("Atrium"),
                                    QStringLiteral("Valve"), QStringLiteral("Septum"), QStringLiteral("Artery")};
            for (int row = 0; row < 50; ++row)
                for (int column = 0; column < 12; ++column)
                    painter.drawText(QPoint(40 + column * 330, 50 + row * 58),
                                     words.at((row + column) % words.size()) + QString::number(row * 12 + column));
        }
        QTest::newRow("a 12 MP diagram of 600 labels") << encoded(atlas, "PNG") << true;
        // Marks everywhere: the recognizer is still laying the page out,
        // where it cannot stop, and the quit leaves it behind.
        QTest::newRow("a 12 MP photo of noise") << encoded(noise(QSize(4000, 3000)), "JPEG", 90) << false;
    }
    void aQuitDuringRecognitionRunsWholeAtOnce()
    {
        QFETCH(QByteArray, picture);
        QFETCH(bool, whileReadingWords);
        requireDesktopAndProgram();
        LangChildWindow manager(QStringLiteral("clipboard_manager"), {});
        QTRY_VERIFY_WITH_TIMEOUT(manager.hasLine(QStringLiteral("ready")), waitLimitMs);
        LangCardoraSession session;
        prepareOcclusionDeck(session.sandbox, QStringLiteral("Anatomy"), true);
        QTemporaryDir temporary; // cardora's TMPDIR
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        // The leak check a sanitized build runs at its end takes seconds on a
        // loaded machine: it is no part of the quit timed here.
        if (builtWithAddressSanitizer())
            environment.insert(QStringLiteral("ASAN_OPTIONS"),
                               qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
        QVERIFY2(session.start(environment), qPrintable(session.failure()));
        CardoraProcess& cardora = session.cardora();

        // The user had copied text in another program; the capture reads the
        // selection through the clipboard (an editor's window) and puts that
        // text back, so cardora owns the clipboard from then on.
        const QString copied = QStringLiteral("Krebs cycle, page 12");
        QProcess owner;
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        owner.write(copied.toUtf8());
        owner.closeWriteChannel();
        QTRY_COMPARE_WITH_TIMEOUT(pastedText(), std::optional<QString>(copied), waitLimitMs);
        QVERIFY2(session.showEditorFor(QStringLiteral("heart"), QStringLiteral("Code")), qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("♻️ Restored old clipboard content")), waitLimitMs);
        // The owner has lost the clipboard and left.
        QTRY_COMPARE_WITH_TIMEOUT(owner.state(), QProcess::NotRunning, waitLimitMs);
        QVERIFY2(session.switchToImageOcclusion(), qPrintable(session.failure()));

        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("diagram"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(picture);
        }
        QVERIFY2(session.dragPictureOntoField(file, {QStringLiteral("Drop Diagram"), QStringLiteral("Question (Front)")}),
                 qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("✅ Loaded local image")), waitLimitMs);
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("🔍 Starting Vision OCR text detection...")),
                                 waitLimitMs);
        // Into the recognition itself, past the picture's read.
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("   Recognising text in a ")),
                                 waitLimitMs);
        if (whileReadingWords)
            QTRY_VERIFY_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("   Reading the words")), waitLimitMs);
        QVERIFY(!cardora.hasLine(QStringLiteral("   Image dimensions:")));

        const QString lockPath = session.sandbox.runtimeDirectory() + QStringLiteral("/cardora.lock");
        QVERIFY(QFile::exists(lockPath));
        QElapsedTimer quit;
        quit.start();
        QCOMPARE(::kill(pid_t(cardora.processId()), SIGTERM), 0);
        // What a desktop does: a second SIGTERM four seconds later.
        if (!QTest::qWaitFor([&] { return cardora.hasExited(); }, 4000))
            ::kill(pid_t(cardora.processId()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasExited(), waitLimitMs);
        const qint64 quitMs = quit.elapsed();
        qInfo("the quit took %lld ms", quitMs);
        // What cardora said from the recognition on, for a failed check.
        const auto tell = [&cardora] {
            const QStringList& lines = cardora.lines();
            qsizetype from = 0;
            while (from < lines.size() && !lines.at(from).contains(QStringLiteral("Recognising text in a")))
                ++from;
            for (const QString& line : lines.mid(from))
                qInfo("cardora: %s", qPrintable(line));
            return false;
        };
        QVERIFY2(!cardora.wasKilled() || tell(), "cardora was killed");
        // Whole before the desktop's second signal.
        QVERIFY2(quitMs < 4000 || tell(), qPrintable(QStringLiteral("the quit took %1 ms").arg(quitMs)));
        QCOMPARE(cardora.exitCode(), 0);
        QVERIFY(!QFile::exists(lockPath));
        QCOMPARE(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList());
        const bool leftBehind = cardora.hasLine(leftRunning);
        qInfo("the recognition was %s", leftBehind ? "left running" : "stopped");
        // Told to stop while it read the words, the recognizer took the stop
        // at its next word, however long it then took to let go. A page still
        // laid out when cardora ended never reached a word.
        const QStringList said = cardora.lines().filter(stoppedAt);
        if (whileReadingWords)
            QVERIFY2(!said.isEmpty() || tell(), "the recognizer did not say it stopped");
        for (const QString& line : said) {
            qInfo("cardora: %s", qPrintable(line));
            QVERIFY2(line.endsWith(stoppedAt + QStringLiteral("0 words read after the stop")) || tell(),
                     qPrintable(line));
        }

        QTRY_VERIFY_WITH_TIMEOUT(manager.hasLine(QStringLiteral("serving")), waitLimitMs);
        QCOMPARE(pastedText(), std::optional<QString>(copied));
    }
};

CARDORA_TEST(RecognitionQuitE2eTest)
#include "RecognitionQuitE2eTest.moc"
