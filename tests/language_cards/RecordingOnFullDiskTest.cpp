/*
 * Fetches one recording through either speech service while FullDisk is in force, then checks that
 * the caller gets no value and that the folder holds no file. The data row picks the service, and
 * the stub backend answers it with the complete recording.
 */
#include "AsyncWait.h"
#include "FullDisk.h"
#include "SpeechRig.h"
#include "TestRegistry.h"

#include "language_cards/PronunciationService.h"
#include "language_cards/TextToSpeechService.h"

#include <QTest>

using namespace cardora;
using namespace cardora::test;

namespace {
const char recordingBytes[] = "ID3\x04\x00 a recording of some length";
// The bytes hold a NUL, so the length is passed along: from the pointer alone the array would end
// after 4 bytes. The -1 drops the literal's own terminator.
const QByteArray recording(recordingBytes, sizeof recordingBytes - 1);
} // namespace

// A recording that cannot be written whole is no recording: never a
// truncated file reported as done (it would be reused from the cache).
class RecordingOnFullDiskTest : public QObject {
    Q_OBJECT
private slots:
    void aTruncatedRecordingIsNoRecording_data()
    {
        QTest::addColumn<bool>("speech");
        QTest::newRow("pronunciation") << false;
        QTest::newRow("text to speech") << true;
    }
    void aTruncatedRecordingIsNoRecording()
    {
        QFETCH(bool, speech);
        SpeechRig rig;
        rig.backend().server().route("GET", "/audio/haus.mp3", StubResponse::text(recording, 200, "audio/mpeg"));
        // Text to speech receives the sound inline as Base64; the pronunciation reply only names a
        // URL, which leads to the route above.
        if (speech)
            rig.backend().enqueueFunctionReply(
                StubResponse::json(QJsonObject{{"audioContent", QString::fromLatin1(recording.toBase64())}}));
        else
            rig.backend().enqueueFunctionReply(StubResponse::json(QJsonObject{
                {"pathmp3", rig.backend().server().url("/audio/haus.mp3").toString()}, {"code", "de"}}));
        PronunciationService pronunciation(rig.service(), rig.temporary.path());
        TextToSpeechService textToSpeech(rig.service(), rig.temporary.path());

        bool answered = false;
        {
            // The block ends the disk's lifetime before the checks below run.
            FullDisk disk(8);
            if (speech)
                answered = await(textToSpeech.generateAudio("Das Haus", "de", std::nullopt)).has_value();
            else
                answered = await(pronunciation.fetchPronunciation("Haus", "de", std::nullopt, std::nullopt)).has_value();
        }
        QVERIFY(!answered);
        QCOMPARE(rig.temporaryFiles(), QStringList());
    }
};

CARDORA_TEST(RecordingOnFullDiskTest)
#include "RecordingOnFullDiskTest.moc"
