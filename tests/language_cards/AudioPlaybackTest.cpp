#include "TestRegistry.h"
#include "WaitLimit.h"

#include "base/Errors.h"
#include "platform/QtAudioPlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace cardora;

namespace {

// The threads of this process.
int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Whether a process of that number exists, a zombie included.
bool processExists(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

} // namespace

class AudioPlaybackTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder;
    QString mp3;
    QString otherMp3;

    // The player of the app, with the sound helper of this build.
    static std::unique_ptr<QtAudioPlayer> makePlayer()
    {
        return std::make_unique<QtAudioPlayer>(QStringLiteral(CARDORA_MODULE_DIR "/cardora-audio"));
    }

    // Runs a tool to its end without blocking the event loop.
    bool runTool(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(program, arguments);
        bool ended = false;
        [&] { QTRY_VERIFY_WITH_TIMEOUT(process.state() == QProcess::NotRunning, test::waitLimitMs); ended = true; }();
        return ended && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // A program in place of the helper, doing what the shell script says.
    QString fakeHelper(const QString& name, const QByteArray& script)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("#!/bin/sh\n" + script + '\n') < 0)
            return {};
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private slots:
    // A short spoken MP3 made here, as the backend would deliver one.
    void initTestCase()
    {
        const QString espeak = QStandardPaths::findExecutable("espeak-ng");
        const QString lame = QStandardPaths::findExecutable("lame");
        QVERIFY2(!espeak.isEmpty() && !lame.isEmpty(), "espeak-ng and lame are needed (scripts/install-deps)");
        const QString wav = folder.filePath("spoken.wav");
        mp3 = folder.filePath("de_Haus_m_audio.mp3");
        QVERIFY(runTool(espeak, {"-v", "de", "-w", wav, "Haus"}));
        QVERIFY(runTool(lame, {"--quiet", wav, mp3}));
        QVERIFY(QFileInfo(mp3).size() > 0);
        otherMp3 = folder.filePath("de_Maus_m_audio.mp3");
        QVERIFY(QFile::copy(mp3, otherMp3));
    }

    // Played in the helper: the app makes no thread for it, the helper
    // ends with the sound and is reaped.
    void anMp3PlaysToItsEndInTheHelper()
    {
        const auto owned = makePlayer();
        QtAudioPlayer& player = *owned;
        QCOMPARE(player.helperProcessId(), 0); // nothing runs before the first sound
        QSignalSpy finished(&player, &AudioPlayer::playbackFinished);
        QSignalSpy failed(&player, &AudioPlayer::playbackFailed);
        const int threadsBefore = threadCount();
        player.play(mp3);
        const qint64 helper = player.helperProcessId();
        QVERIFY(helper > 0);
        QCOMPARE(threadCount(), threadsBefore);
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1 || failed.count() > 0, test::waitLimitMs);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
        QCOMPARE(finished.first().at(0).toString(), mp3);
        QVERIFY(!player.isPlaying());
        QVERIFY(!processExists(helper));
        QCOMPARE(threadCount(), threadsBefore);

        // The same player plays the next sound from the start.
        player.play(mp3);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, test::waitLimitMs);
        QVERIFY(failed.isEmpty());
    }

    void aFileThatCannotBeOpenedIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << "missing.mp3";
        QTest::newRow("a folder") << "folder.mp3";
    }

    void aFileThatCannotBeOpenedIsRefusedAtOnce()
    {
        QFETCH(QString, name);
        QVERIFY(QDir(folder.path()).mkpath("folder.mp3"));
        const auto owned = makePlayer();
        QtAudioPlayer& player = *owned;
        bool refused = false;
        try {
            player.play(folder.filePath(name));
        } catch (const PlatformError& error) {
            refused = true;
            QVERIFY(!error.description().isEmpty());
        }
        QVERIFY(refused);
        QCOMPARE(player.helperProcessId(), 0);
    }

    // Readable bytes that are no sound: the helper's failure arrives later.
    void bytesThatAreNoSoundFailThroughTheSignal()
    {
        QFile junk(folder.filePath("junk.mp3"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        const auto owned = makePlayer();
        QtAudioPlayer& player = *owned;
        QSignalSpy finished(&player, &AudioPlayer::playbackFinished);
        QSignalSpy failed(&player, &AudioPlayer::playbackFailed);
        player.play(junk.fileName());
        QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), test::waitLimitMs);
        QCOMPARE(failed.first().at(0).toString(), junk.fileName());
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        QCOMPARE(finished.count(), 0);
    }

    // Without the helper the player cannot be made: a readable file is
    // refused with the reason, every time, and nothing plays.
    void withoutTheHelperNothingPlays()
    {
        QTemporaryDir empty;
        QtAudioPlayer player(empty.filePath("cardora-audio"));
        QSignalSpy failed(&player, &AudioPlayer::playbackFailed);
        for (int attempt = 0; attempt < 2; ++attempt) {
            QString reason;
            try {
                player.play(mp3);
            } catch (const PlatformError& error) {
                reason = error.description();
            }
            QVERIFY2(reason.contains("cardora-audio"), qPrintable(reason));
            QVERIFY(!player.isPlaying());
        }
        QVERIFY(failed.isEmpty());
    }

    // However the helper ends without playing, the app goes on and is told
    // why; a helper refused its threads says so in the words of the limit.
    void aHelperThatEndsWithoutPlayingIsToldItsCause_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the media library aborts")
            << QByteArray("echo \"GLib-ERROR **: creating thread 'v4l2-device-provider': Resource temporarily "
                          "unavailable\" >&2\nkill -TRAP $$")
            << QStringLiteral("The sound player ended unexpectedly (signal 5): GLib-ERROR **: creating thread "
                              "'v4l2-device-provider': Resource temporarily unavailable");
        QTest::newRow("no room for its threads") << QByteArray("exit 3") << AudioPlayer::atTaskLimitText();
        QTest::newRow("the player's own error")
            << QByteArray("printf 'failed No audio output\\033[2J\\n'\nexit 1") << QStringLiteral("No audio output[2J");
        QTest::newRow("an answer it does not stand behind")
            << QByteArray("echo finished\nexit 7") << QStringLiteral("The sound player ended unexpectedly (exit code 7)");
    }

    void aHelperThatEndsWithoutPlayingIsToldItsCause()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, reason);
        const QString helper = fakeHelper(QStringLiteral("ending-helper"), script);
        QVERIFY(!helper.isEmpty());
        QtAudioPlayer player(helper);
        QSignalSpy finished(&player, &AudioPlayer::playbackFinished);
        QSignalSpy failed(&player, &AudioPlayer::playbackFailed);
        player.play(mp3);
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, test::waitLimitMs);
        QCOMPARE(failed.first().at(0).toString(), mp3);
        QCOMPARE(failed.first().at(1).toString(), reason);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!player.isPlaying());
    }

    // A stopped sound, or one another replaced, has its helper killed and
    // reaped, and says nothing more.
    void stopAndANewSoundEndTheHelper_data()
    {
        QTest::addColumn<bool>("byStop");
        QTest::newRow("stop") << true;
        QTest::newRow("the next sound") << false;
    }

    void stopAndANewSoundEndTheHelper()
    {
        QFETCH(bool, byStop);
        // A helper that would play for good.
        const QString helper = fakeHelper(QStringLiteral("endless-helper"), "exec sleep 1000");
        QVERIFY(!helper.isEmpty());
        QtAudioPlayer player(helper);
        QSignalSpy finished(&player, &AudioPlayer::playbackFinished);
        QSignalSpy failed(&player, &AudioPlayer::playbackFailed);
        player.play(mp3);
        const qint64 first = player.helperProcessId();
        QVERIFY(first > 0);
        if (byStop) {
            player.stop();
            QVERIFY(!player.isPlaying());
        } else {
            player.play(otherMp3);
            QVERIFY(player.isPlaying());
            QVERIFY(player.helperProcessId() != first);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(first), test::waitLimitMs);
        // The killed helper's end is no failure of the sound.
        QVERIFY(failed.isEmpty());
        QCOMPARE(finished.count(), 0);
    }

    // A player that goes takes its helper with it.
    void thePlayersEndEndsItsHelper()
    {
        const QString helper = fakeHelper(QStringLiteral("endless-helper"), "exec sleep 1000");
        auto player = std::make_unique<QtAudioPlayer>(helper);
        player->play(mp3);
        const qint64 pid = player->helperProcessId();
        QVERIFY(pid > 0);
        player.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!processExists(pid), test::waitLimitMs);
    }

    void aRefusedFileLeavesTheSoundPlaying()
    {
        const auto owned = makePlayer();
        QtAudioPlayer& player = *owned;
        QSignalSpy finished(&player, &AudioPlayer::playbackFinished);
        player.play(mp3);
        QVERIFY(player.isPlaying());
        QVERIFY_THROWS_EXCEPTION(PlatformError, player.play(folder.filePath("missing.mp3")));
        QVERIFY(player.isPlaying() || finished.count() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, test::waitLimitMs);
        QCOMPARE(finished.first().at(0).toString(), mp3);
    }
};

CARDORA_TEST(AudioPlaybackTest)
#include "AudioPlaybackTest.moc"
