#include "TestRegistry.h"
#include "WaitLimit.h"

#include "base/Errors.h"
#include "platform/QtAudioPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace cardora;

class AudioPlaybackTest : public QObject {
    Q_OBJECT
    QTemporaryDir folder;
    QString mp3;

    // The player of the app, with the audio module of this build.
    static std::unique_ptr<QtAudioPlayer> makePlayer()
    {
        return std::make_unique<QtAudioPlayer>(QtAudioPlayer::engineFromModule(QStringLiteral(CARDORA_MODULE_DIR)));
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
    }

    void anMp3PlaysToItsEnd()
    {
        const auto owned = makePlayer();
        QtAudioPlayer& player = *owned;
        QVERIFY(!player.hasBackend()); // nothing is loaded before the first sound
        QSignalSpy finished(&player, &AudioPlayer::playbackFinished);
        QSignalSpy failed(&player, &AudioPlayer::playbackFailed);
        player.play(mp3);
        QVERIFY(player.hasBackend());
        QTRY_VERIFY_WITH_TIMEOUT(finished.count() == 1 || failed.count() > 0, test::waitLimitMs);
        QVERIFY2(failed.isEmpty(), failed.isEmpty() ? "" : qPrintable(failed.first().at(1).toString()));
        QCOMPARE(finished.first().at(0).toString(), mp3);
        QVERIFY(!player.isPlaying());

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
        QVERIFY(!player.hasBackend());
    }

    // Readable bytes that are no sound: the backend's failure arrives later.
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
        QCOMPARE(finished.count(), 0);
    }

    // Without the audio module the player cannot be made: a readable file
    // is refused with the loader's reason, every time, and nothing plays.
    void withoutTheModuleNothingPlays()
    {
        QTemporaryDir empty;
        QtAudioPlayer player(QtAudioPlayer::engineFromModule(empty.path()));
        QSignalSpy failed(&player, &AudioPlayer::playbackFailed);
        for (int attempt = 0; attempt < 2; ++attempt) {
            QString reason;
            try {
                player.play(mp3);
            } catch (const PlatformError& error) {
                reason = error.description();
            }
            QVERIFY2(reason.contains("cardora-audio.so"), qPrintable(reason));
            QVERIFY(!player.hasBackend());
            QVERIFY(!player.isPlaying());
        }
        QVERIFY(failed.isEmpty());
    }

    void aRefusedFileLeavesTheSoundPlaying()
    {
        const auto owned = makePlayer();
        QtAudioPlayer& player = *owned;
        QSignalSpy finished(&player, &AudioPlayer::playbackFinished);
        player.play(mp3);
        QTRY_VERIFY_WITH_TIMEOUT(player.isPlaying(), test::waitLimitMs);
        QVERIFY_THROWS_EXCEPTION(PlatformError, player.play(folder.filePath("missing.mp3")));
        QVERIFY(player.isPlaying() || finished.count() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, test::waitLimitMs);
        QCOMPARE(finished.first().at(0).toString(), mp3);
    }
};

CARDORA_TEST(AudioPlaybackTest)
#include "AudioPlaybackTest.moc"
