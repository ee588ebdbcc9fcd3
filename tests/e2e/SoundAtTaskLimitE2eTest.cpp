// The first sound of a run, a drafted vocabulary card's recording, played
// while cardora's user is at the limit of tasks: with no room for the sound
// helper, or room for the helper but none for the threads of its media
// library. cardora goes on, the play says why it failed where the card was
// drafted, the card is saved whole, and once the limit is lifted the next
// card's sound plays in a helper that then ends; the quit leaves no folder
// of recordings behind.
#include "Desktop.h"
#include "E2eTestCase.h"
#include "LangCardoraSession.h"
#include "TaskLimit.h"
#include "TestRegistry.h"
#include "WaitLimit.h"

#include "platform/AudioPlayer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

using namespace cardora;
using namespace cardora::test;

namespace {

const QString deck = QStringLiteral("English");

// The sound helpers cardora has started and not yet reaped.
QList<qint64> soundHelpersOf(qint64 parent)
{
    QList<qint64> helpers;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == "cardora-audio" && rest.value(1).toLongLong() == parent)
            helpers << process.toLongLong();
    }
    return helpers;
}

// Runs a tool to its end.
bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, waitLimitMs))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QByteArray bodyType(const StubRequest& request)
{
    return request.json().value(QStringLiteral("requestType")).toString().toUtf8();
}

QString wordOf(const StubRequest& request)
{
    return request.json().value(QStringLiteral("payload")).toObject().value(QStringLiteral("word")).toString();
}

} // namespace

class SoundAtTaskLimitE2eTest : public E2eTestCase {
    Q_OBJECT
private:
    QTemporaryDir m_folder;
    QByteArray m_recording;

    static bool linesSince(const CardoraProcess& cardora, qsizetype seen, const QString& fragment)
    {
        const QStringList lines = cardora.lines().mid(seen);
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.contains(fragment); });
    }

private slots:
    // A spoken word as MP3, as a speaker's recording would come.
    void initTestCase()
    {
        requireDesktopAndProgram();
        const QString espeak = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
        const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
        QVERIFY2(!espeak.isEmpty() && !lame.isEmpty(), "espeak-ng and lame are needed (scripts/install-deps)");
        const QString wav = m_folder.filePath(QStringLiteral("spoken.wav"));
        const QString mp3 = m_folder.filePath(QStringLiteral("spoken.mp3"));
        QVERIFY(runTool(espeak, {QStringLiteral("-v"), QStringLiteral("en"), QStringLiteral("-w"), wav,
                                 QStringLiteral("house")}));
        QVERIFY(runTool(lame, {QStringLiteral("--quiet"), wav, mp3}));
        QFile file(mp3);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_recording = file.readAll();
        QVERIFY(!m_recording.isEmpty());
    }

    void theFirstSoundAtTheLimitCostsOnlyThatSound_data()
    {
        QTest::addColumn<int>("room");
        QTest::newRow("no room for the helper") << 0;
        QTest::newRow("room for the helper, none for its threads") << 1;
    }

    void theFirstSoundAtTheLimitCostsOnlyThatSound()
    {
        QFETCH(int, room);
        LangCardoraSession session;
        CardoraSandbox& sandbox = session.sandbox;
        sandbox.anki.addDeck(deck);
        DeckConfiguration configuration(deck);
        configuration.targetLanguage = QStringLiteral("en");
        configuration.preferredGender = QStringLiteral("m");
        session.saveDeckConfiguration(configuration);
        sandbox.writePreferences(CardoraSandbox::cardPreferences(deck, QStringLiteral("Vocabulary"), true).toJson());
        sandbox.signIn(QStringLiteral("ada@example.com"), QStringLiteral("secret-pass"));

        // The first word's recording is held until cardora is at its limit.
        StubHttpServer& server = sandbox.backend.server();
        StubResponse held = StubResponse::text(m_recording, 200, "audio/mpeg");
        held.held = true;
        server.route("GET", QStringLiteral("/audio/house.mp3"), held);
        server.route("GET", QStringLiteral("/audio/mouse.mp3"), StubResponse::text(m_recording, 200, "audio/mpeg"));
        const QString audioBase = server.url(QStringLiteral("/audio/")).toString();
        sandbox.backend.setFunctionHandler(
            [audioBase](const QString&, const StubRequest& request) -> std::optional<StubResponse> {
                const QString word = wordOf(request);
                const QString translation = word == u"house" ? QStringLiteral("Haus") : QStringLiteral("Maus");
                if (bodyType(request) == "lang_card") {
                    const QString content = QStringLiteral("BASE: %1\nIPA: haʊs\nTRANSLATION: %2").arg(word, translation);
                    return StubResponse::json(QJsonObject{
                        {"choices", QJsonArray{QJsonObject{{"message", QJsonObject{{"content", content}}}}}}});
                }
                if (bodyType(request) == "pronunciation")
                    return StubResponse::json(
                        QJsonObject{{"pathmp3", audioBase + word + QStringLiteral(".mp3")}, {"code", "en"}});
                return std::nullopt;
            });

        QTemporaryDir temporary; // cardora's TMPDIR
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("TMPDIR"), temporary.path());
        QVERIFY2(session.start(environment), qPrintable(session.failure()));
        CardoraProcess& cardora = session.cardora();
        TaskLimit limit(pid_t(cardora.processId()));
        if (!limit.usable())
            QSKIP("No pids control group can be made here to hold root's tasks");
        QVERIFY2(session.showEditorFor(QStringLiteral("house")), qPrintable(session.failure()));
        QTRY_COMPARE_WITH_TIMEOUT(server.heldCount(), 1, waitLimitMs);

        // At the limit, the recording comes and the card is drafted and spoken.
        QVERIFY(limit.reach(room));
        qsizetype seen = cardora.lines().size();
        QCOMPARE(server.releaseHeld(), 1);
        if (room == 0) {
            // Told where the card was drafted; no helper was ever started.
            QTRY_VERIFY2_WITH_TIMEOUT(
                linesSince(cardora, seen,
                           QStringLiteral("⚠️ Failed to play pronunciation audio: ") + AudioPlayer::atTaskLimitText()),
                qPrintable(cardora.lines().mid(seen).join(u'\n')), waitLimitMs);
            QVERIFY(!linesSince(cardora, seen, QStringLiteral("🔊 Playing pronunciation audio: ")));
        } else {
            // The helper started, found no room for the media library's
            // threads, and ended; cardora reaped it.
            QTRY_VERIFY2_WITH_TIMEOUT(linesSince(cardora, seen, QStringLiteral("🔊 Playing pronunciation audio: ")),
                                      qPrintable(cardora.lines().mid(seen).join(u'\n')), waitLimitMs);
            QTRY_VERIFY_WITH_TIMEOUT(soundHelpersOf(cardora.processId()).isEmpty(), waitLimitMs);
        }
        QVERIFY2(!cardora.hasExited(), qPrintable(cardora.standardError()));

        // The card is still in the editor, and is saved with its recording.
        QTRY_VERIFY_WITH_TIMEOUT(session.shows(QStringLiteral("Haus")), waitLimitMs);
        QVERIFY2(session.waitForEditorFocus(), qPrintable(session.failure()));
        desktop::pressKeys(QStringLiteral("ctrl+Return"));
        QTRY_COMPARE_WITH_TIMEOUT(sandbox.anki.addedNotes().size(), 1, waitLimitMs);
        const StubAnkiConnect::Note note = sandbox.anki.addedNotes().first();
        QCOMPARE(note.deck, deck);
        const QString front = note.fields.value(QStringLiteral("Front"));
        QVERIFY2(front.startsWith(QStringLiteral("house<br>")) && front.contains(QStringLiteral("[sound:")),
                 qPrintable(front));
        const QStringList media = sandbox.anki.storedMediaNames();
        QCOMPARE(media.size(), 1);
        QCOMPARE(sandbox.anki.storedMedia(media.first()), m_recording);
        QVERIFY(!cardora.hasExited());

        // The limit lifted, the next card's sound plays in a helper that
        // ends by itself.
        limit.lift();
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindowsNamed(QStringLiteral("Cardora")).isEmpty(), waitLimitMs);
        seen = cardora.lines().size();
        QVERIFY2(session.showEditorFor(QStringLiteral("mouse")), qPrintable(session.failure()));
        QTRY_VERIFY2_WITH_TIMEOUT(linesSince(cardora, seen, QStringLiteral("🔊 Playing pronunciation audio: ")),
                                  qPrintable(cardora.lines().mid(seen).join(u'\n')), waitLimitMs);
        QVERIFY(!linesSince(cardora, seen, QStringLiteral("⚠️ Failed to play pronunciation audio: ")));
        QTRY_VERIFY_WITH_TIMEOUT(soundHelpersOf(cardora.processId()).isEmpty(), waitLimitMs);
        QTRY_VERIFY_WITH_TIMEOUT(session.shows(QStringLiteral("Maus")), waitLimitMs);

        // The quit is whole and leaves no recordings' folder behind.
        QCOMPARE(::kill(pid_t(cardora.processId()), SIGTERM), 0);
        QTRY_VERIFY_WITH_TIMEOUT(cardora.hasExited(), waitLimitMs);
        QVERIFY2(!cardora.wasKilled() && cardora.exitCode() == 0, qPrintable(cardora.standardError()));
        QCOMPARE(QDir(temporary.path()).entryList({QStringLiteral("cardora-recordings-*")}, QDir::AllEntries),
                 QStringList());
    }
};

CARDORA_TEST(SoundAtTaskLimitE2eTest)
#include "SoundAtTaskLimitE2eTest.moc"
