// Cardora at its limit of open files (its soft RLIMIT_NOFILE lowered from
// outside to the descriptors it holds): the settings window opens and
// answers the window manager, a preference changed then is in its file once
// the limit is lifted and the next capture drafts with the AI, a picture
// dropped is told the cause where it was dropped, and a quit at the limit
// ends whole.
#include "Desktop.h"
#include "E2eTestCase.h"
#include "FlatJpeg.h"
#include "LangCardoraSession.h"
#include "OcclusionDeck.h"
#include "PingProber.h"
#include "Sanitized.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "base/PictureReader.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <set>

#include <sys/resource.h>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {
using desktop::activeWindow;
using desktop::pressKeys;
using desktop::visibleWindowsNamed;

const QString settingsTitle = QStringLiteral("Cardora - Settings");
const QString editorTitle = QStringLiteral("Cardora");
const QStringList dropField{QStringLiteral("Drop Diagram"), QStringLiteral("Question (Front)")};

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// A process held at its limit of open files, with `room` descriptors free
// below it: the limit is set just past the numbers it holds, as a limit
// lowered to a process's count of open files leaves it (a gap in its
// numbers would be room).
class FileLimit {
public:
    explicit FileLimit(pid_t pid)
        : m_pid(pid)
    {
    }
    ~FileLimit() { lift(); }
    FileLimit(const FileLimit&) = delete;
    FileLimit& operator=(const FileLimit&) = delete;

    bool reach(int room = 0)
    {
        std::set<int> held;
        const QString folder = QStringLiteral("/proc/%1/fd").arg(m_pid);
        for (const QString& name : QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
            held.insert(name.toInt());
        if (held.empty())
            return false;
        // The number of the free one past `room` free ones.
        int limit = 0;
        for (int free = 0;; ++limit) {
            if (held.count(limit))
                continue;
            if (free++ == room)
                break;
        }
        rlimit before {};
        if (::prlimit(m_pid, RLIMIT_NOFILE, nullptr, &before) != 0)
            return false;
        if (!m_before)
            m_before = before;
        rlimit lowered = *m_before;
        lowered.rlim_cur = rlim_t(limit);
        return ::prlimit(m_pid, RLIMIT_NOFILE, &lowered, nullptr) == 0;
    }

    void lift()
    {
        if (m_before)
            ::prlimit(m_pid, RLIMIT_NOFILE, &*m_before, nullptr);
        m_before.reset();
    }

private:
    pid_t m_pid;
    std::optional<rlimit> m_before;
};

QJsonObject storedPreferences(const CardoraSandbox& sandbox)
{
    QFile file(sandbox.dataHome() + QStringLiteral("/CardoraSystem/preferences.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}
} // namespace

class OpenFilesLimitE2eTest : public E2eTestCase {
    Q_OBJECT
private:
    static bool linesSince(CardoraProcess& cardora, qsizetype seen, const QString& fragment)
    {
        const QStringList lines = cardora.lines().mid(seen);
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(fragment); });
    }

private slots:
    // The settings window at the limit paints and answers pings; the card
    // type chosen then is kept, the next capture drafts with the AI, and a
    // quit at the limit ends whole.
    void settingsAndPreferencesAtTheLimit()
    {
        // The undefined-behaviour checker tests memory through a pipe of its
        // own: with no descriptor free it ends the sanitized cardora.
        if (builtWithAddressSanitizer())
            QSKIP("a sanitized build cannot run without a free descriptor");
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        sandbox.signIn(QStringLiteral("limit@example.com"), QStringLiteral("secret-password"));
        sandbox.writePreferences(
            CardoraSandbox::cardPreferences(QStringLiteral("Default"), QStringLiteral("Basic"), true).toJson());
        session.placeEditorAside();
        sandbox.backend.enqueueCompletion(QStringLiteral("QUESTION: Which words?\nANSWER: A few"));
        QVERIFY2(session.start(), qPrintable(session.failure()));
        CardoraProcess& cardora = session.cardora();
        QVERIFY2(session.showEditorFor(QStringLiteral("a few words")), qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasLine(QStringLiteral("✅ [AI] Draft applied")), waitLimitMs);
        const qsizetype drafts = sandbox.backend.functionCalls().size();

        FileLimit limit(pid_t(cardora.processId()));
        QVERIFY(limit.reach());
        // A preference changed at the limit: the card type, by its key.
        qsizetype seen = cardora.lines().size();
        pressKeys(QStringLiteral("alt+c"));
        QTRY_VERIFY_WITH_TIMEOUT(linesSince(cardora, seen, QStringLiteral("switching to Cloze")), waitLimitMs);

        // The settings window, from the editor: it shows and answers.
        pressKeys(QStringLiteral("ctrl+comma"));
        QTRY_COMPARE_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).size(), 1, waitLimitMs);
        const QString settings = visibleWindowsNamed(settingsTitle).first();
        PingProber prober;
        QVERIFY(prober.ready());
        prober.start(settings.toUInt());
        QTRY_VERIFY_WITH_TIMEOUT(prober.answered() > 5, waitLimitMs);
        // A larger window is painted anew: it goes on answering.
        desktop::xdotool({QStringLiteral("windowsize"), settings, QStringLiteral("1200"), QStringLiteral("900")});
        const qsizetype answered = prober.answered();
        QTRY_VERIFY_WITH_TIMEOUT(prober.answered() > answered + 5, waitLimitMs);
        prober.stop();
        QVERIFY(!cardora.hasExited());

        // The user goes back to the other program; the editor is closed.
        const QString other = session.otherWindow();
        desktop::xdotool({QStringLiteral("windowactivate"), other});
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other, waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(settingsTitle).isEmpty(), waitLimitMs);
        if (!visibleWindowsNamed(editorTitle).isEmpty()) {
            pressKeys(QStringLiteral("ctrl+alt+a"));
            QTRY_VERIFY_WITH_TIMEOUT(visibleWindowsNamed(editorTitle).isEmpty(), waitLimitMs);
        }

        // Lifted: the next capture drafts with the AI, and the card type
        // chosen at the limit is in the file.
        limit.lift();
        sandbox.backend.enqueueCompletion(QStringLiteral("QUESTION: Which {{c1::words}}?\nANSWER: More"));
        QVERIFY2(session.showEditorFor(QStringLiteral("more words")), qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(sandbox.backend.functionCalls().size() > drafts, waitLimitMs);
        QTRY_COMPARE_WITH_TIMEOUT(storedPreferences(sandbox).value(QStringLiteral("cardType")).toString(),
                                  QStringLiteral("Cloze"), waitLimitMs);
        QCOMPARE(storedPreferences(sandbox).value(QStringLiteral("aiGenerationEnabled")).toBool(), true);

        // A quit at the limit: whole, and at once.
        QVERIFY(limit.reach());
        seen = cardora.lines().size();
        QVERIFY(::kill(pid_t(cardora.processId()), SIGTERM) == 0);
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasExited(), waitLimitMs);
        QVERIFY2(!cardora.wasKilled() && cardora.exitCode() == 0, qPrintable(cardora.lines().join(u'\n')));
    }

    // A picture dropped at the limit of open files is told the cause at the
    // field, never that it is no picture; the next drop once the limit is
    // lifted reads.
    void aDropAtTheLimitIsToldItsCause()
    {
        // The helper's pipes take the few descriptors left while the GUI
        // thread's type checks want one more pipe: the sanitized cardora
        // then ends, as the user's never would.
        if (builtWithAddressSanitizer())
            QSKIP("a sanitized build cannot run with only a few descriptors free");
        LangCardoraSession session;
        prepareOcclusionDeck(session.sandbox, QStringLiteral("Anatomy"), true);
        QVERIFY2(session.start(), qPrintable(session.failure()));
        QVERIFY2(session.showEditorFor(QStringLiteral("heart")), qPrintable(session.failure()));
        QVERIFY2(session.switchToImageOcclusion(), qPrintable(session.failure()));
        CardoraProcess& cardora = session.cardora();
        QTemporaryDir folder;
        const QString photo = folder.filePath(QStringLiteral("photo.jpg"));
        QVERIFY(writeBytes(photo, FlatJpeg{QSize(1600, 1200)}.bytes()));
        PingProber prober;
        QVERIFY(prober.ready());
        prober.start(session.editorWindow().toUInt());

        FileLimit limit(pid_t(cardora.processId()));
        for (const int room : {0, 3}) {
            QVERIFY(limit.reach(room));
            const qsizetype seen = cardora.lines().size();
            QVERIFY2(session.dragPictureOntoField(photo, dropField),
                     qPrintable(QStringLiteral("room %1: ").arg(room) + session.failure().left(300)));
            QTRY_VERIFY2_WITH_TIMEOUT(session.shows(PictureReader::atFileLimitText()),
                                      qPrintable(QStringLiteral("room %1:\n").arg(room)
                                                 + cardora.lines().mid(seen).join(u'\n') + u'\n'
                                                 + cardora.standardError().right(3000)),
                                      waitLimitMs);
            QVERIFY2(!linesSince(cardora, seen, QStringLiteral("not a valid image")),
                     qPrintable(cardora.lines().mid(seen).join(u'\n')));
            // The editor goes on answering.
            const qsizetype answered = prober.answered();
            QTRY_VERIFY_WITH_TIMEOUT(prober.answered() > answered + 5, waitLimitMs);
            limit.lift();
        }
        const qsizetype seen = cardora.lines().size();
        QVERIFY2(session.dragPictureOntoField(photo, dropField), qPrintable(session.failure()));
        QTRY_VERIFY_WITH_TIMEOUT(linesSince(cardora, seen, QStringLiteral("✅ Loaded local image")), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!session.shows(PictureReader::atFileLimitText()), waitLimitMs);
        prober.stop();
        QVERIFY(!cardora.hasExited());
    }
};

CARDORA_TEST(OpenFilesLimitE2eTest)
#include "OpenFilesLimitE2eTest.moc"
