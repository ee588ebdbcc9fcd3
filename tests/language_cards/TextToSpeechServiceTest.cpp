/*
 * Checks how a sentence becomes a speech file by way of the backend's text-to-speech function. The
 * tests that send something queue the stub backend's answers first, then let a TextToSpeechService
 * built on the same SpeechRig use them, and look at the recorded request, the log or the temporary
 * folder. generateSpeech reports what went wrong, while generateAudio turns the failures tried
 * here into no audio, so error texts are read from the first and the quiet outcome from the
 * second. decodeStrictBase64 is tested directly, without a backend.
 */
#include "AsyncWait.h"
#include "FileBytes.h"
#include "LogCapture.h"
#include "SpeechRig.h"
#include "TestRegistry.h"

#include "base/Errors.h"
#include "language_cards/TTSError.h"
#include "language_cards/TextToSpeechService.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

// Qt Test carries the values of data rows in QVariants, so these types have to be declared as
// metatypes, outside any namespace and before addColumn or QFETCH uses them.
Q_DECLARE_METATYPE(cardora::test::StubResponse)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {
// The length is given because the fifth byte is zero: read as a C string, the array would end
// after four bytes. 21 bytes divide by three, so the Base64 form is 28 characters without padding.
const QByteArray speech = QByteArray("ID3\x04\x00 spoken sentence", 21);

StubResponse audioAnswer(const QString& base64, int status = 200)
{
    return StubResponse::json(QJsonObject{{"audioContent", base64}, {"voice", "de-DE"}}, status);
}
} // namespace

class TextToSpeechServiceTest : public QObject {
    Q_OBJECT

private slots:
    // A gender left out must be sent as "m", and an empty sentence is sent like any other.
    void theRequestIsExact_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QString>>("gender");
        QTest::addColumn<QString>("sentGender");
        QTest::newRow("no gender") << "Ich habe das Haus gesehen." << std::optional<QString>() << "m";
        QTest::newRow("female voice") << "Ich habe das Haus gesehen." << std::optional<QString>("f") << "f";
        QTest::newRow("empty sentence") << "" << std::optional<QString>() << "m";
        // A space, 200 letters and a line break make 202 characters, and all of them must reach
        // the backend: nothing is trimmed or cut.
        QTest::newRow("long sentence, untrimmed") << " " + QString(200, u'a') + "\n" << std::optional<QString>("f") << "f";
    }

    void theRequestIsExact()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QString>, gender);
        QFETCH(QString, sentGender);
        SpeechRig rig;
        // A failure will do as the answer, since the request is what matters here. generateAudio
        // gives nullopt for it, and the single recorded call shows that it does not try again.
        rig.backend().enqueueFunctionError(500, "quota");
        TextToSpeechService service(rig.service(), rig.temporary.path());
        QCOMPARE(await(service.generateAudio(text, "de", gender)), std::nullopt);

        const auto calls = rig.backend().functionCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().json(),
                 (QJsonObject{{"requestType", "text_to_speech"},
                              {"payload", QJsonObject{{"text", text}, {"languageCode", "de"}, {"gender", sentGender}}}}));
        // The body must be compact JSON. This search works only while no row's text has a colon or
        // comma followed by a space.
        QVERIFY(!calls.first().body.contains(": ") && !calls.first().body.contains(", "));
        QCOMPARE(calls.first().header("authorization"), "Bearer " + rig.accessToken().toUtf8());
        QCOMPARE(calls.first().header("apikey"), rig.backend().anonKey().toUtf8());
    }

    void speechIsWrittenToANewTemporaryFile()
    {
        SpeechRig rig;
        rig.backend().enqueueFunctionReply(audioAnswer(QString::fromLatin1(speech.toBase64())));
        rig.backend().enqueueFunctionReply(audioAnswer(QString::fromLatin1(speech.toBase64())));
        TextToSpeechService service(rig.service(), rig.temporary.path());
        LogCapture log;
        // Longer than the 50 characters the log line shows before its dots. An ä takes two bytes
        // in UTF-8, so a cut at 50 bytes would leave 25 of them and fail the check below.
        const QString sentence = QString(60, u'ä');

        const auto first = await(service.generateAudio(sentence, "de", std::nullopt));
        QVERIFY(first.has_value());
        const QString path = first->toLocalFile();
        // The name is tts_ and a UUID in capitals, without braces.
        QVERIFY2(QRegularExpression("^tts_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mp3$")
                     .match(QFileInfo(path).fileName())
                     .hasMatch(),
                 qPrintable(path));
        QCOMPARE(readFile(path), speech);
        QVERIFY(log.contains("🔊 [TTS] Generating audio for sentence: '" + QString(50, u'ä') + "...'"));
        QVERIFY(log.contains("🔊 [TTS] Language: de, Gender: m"));
        QVERIFY(log.contains("✅ [TTS] Audio generated successfully"));

        // The same sentence again uses the second queued answer and gets a file of its own; the
        // first is neither reused nor replaced.
        const auto second = await(service.generateAudio(sentence, "de", std::nullopt));
        QVERIFY(second && *second != *first);
        QCOMPARE(rig.temporaryFiles().size(), 2);
    }

    void emptyAudioGivesAnEmptyFile()
    {
        SpeechRig rig;
        // An empty audioContent is still text: it decodes to no bytes and is written as a file of
        // size 0, whereas a missing audioContent is an error.
        rig.backend().enqueueFunctionReply(audioAnswer(""));
        TextToSpeechService service(rig.service(), rig.temporary.path());
        const QUrl location = await(service.generateSpeech("Hallo", "de", "m"));
        QVERIFY(QFileInfo::exists(location.toLocalFile()));
        QCOMPARE(QFileInfo(location.toLocalFile()).size(), 0);
    }

    void failuresEndInNoAudio_data()
    {
        QTest::addColumn<StubResponse>("answer");
        QTest::addColumn<QString>("description");
        const QByteArray valid = speech.toBase64();
        // Status 201 fails even with good audio in the body. The description then quotes the
        // status and the whole body, whose keys QJsonObject keeps in sorted order.
        QTest::newRow("201 is a failure answer")
            << audioAnswer(QString::fromLatin1(valid), 201)
            << "TTS API error: Edge Function error (201): {\"audioContent\":\"" + QString::fromLatin1(valid)
                   + "\",\"voice\":\"de-DE\"}";
        // An error field in the body takes the place of both status and body in the description.
        QTest::newRow("backend message") << StubResponse::json(QJsonObject{{"error", "Voice not available"}}, 500)
                                         << "TTS API error: Voice not available";
        QTest::newRow("plain-text failure") << StubResponse::text("Bad gateway", 502)
                                            << "TTS API error: Edge Function error (502): Bad gateway";
        // This parses, but is not an object: a TTSError, unlike text that does not parse at all,
        // which the next test covers.
        QTest::newRow("JSON array") << StubResponse::json(QJsonArray{}) << "TTS API error: Invalid JSON response from Edge Function";
        QTest::newRow("no audioContent") << StubResponse::json(QJsonObject{{"voice", "x"}})
                                         << "TTS API error: Invalid response structure";
        QTest::newRow("audioContent not text") << StubResponse::json(QJsonObject{{"audioContent", 5}})
                                               << "TTS API error: Invalid response structure";
        // One line break after the eighth character is enough to refuse otherwise good audio.
        QTest::newRow("Base64 in lines") << audioAnswer(QString::fromLatin1(valid.left(8) + "\n" + valid.mid(8)))
                                         << "TTS API error: Failed to decode audio data";
    }

    void failuresEndInNoAudio()
    {
        QFETCH(StubResponse, answer);
        QFETCH(QString, description);
        SpeechRig rig;
        // Queued twice, for generateSpeech and then generateAudio, so both meet the same failure.
        rig.backend().enqueueFunctionReply(answer);
        rig.backend().enqueueFunctionReply(answer);
        TextToSpeechService service(rig.service(), rig.temporary.path());
        const auto error = awaitError<TTSError>(service.generateSpeech("Hallo", "de", "m"));
        QCOMPARE(error.description(), description);
        LogCapture log;
        QCOMPARE(await(service.generateAudio("Hallo", "de", std::nullopt)), std::nullopt);
        QVERIFY(log.contains("⚠️ [TTS] Failed to generate audio - continuing without audio"));
        QVERIFY(rig.temporaryFiles().isEmpty());
    }

    void aBodyThatIsNoJsonObjectPassesTheReaderErrorOn()
    {
        SpeechRig rig;
        // With status 200 it is the reading of the body that fails, and the caller gets that as a
        // PlatformError.
        rig.backend().enqueueFunctionReply(StubResponse::text("not json", 200));
        TextToSpeechService service(rig.service(), rig.temporary.path());
        (void)awaitError<PlatformError>(service.generateSpeech("Hallo", "de", "m"));
    }

    // An empty value means valid input of no bytes; nullopt means the text was refused.
    void base64IsReadStrictly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QByteArray>>("bytes");
        QTest::newRow("padded") << "aGk=" << std::optional<QByteArray>("hi");
        QTest::newRow("no padding needed") << "aGVq" << std::optional<QByteArray>("hej");
        QTest::newRow("empty") << "" << std::optional<QByteArray>(QByteArray());
        // The characters +, / and 8 stand for 62, 63 and 60, which gives the bits 11111011
        // 11111111 and two spare zeros: the bytes fb ff.
        QTest::newRow("binary with + and /") << "+/8=" << std::optional<QByteArray>(QByteArray("\xfb\xff", 2));
        QTest::newRow("missing padding") << "aGk" << std::optional<QByteArray>();
        QTest::newRow("padding inside") << "aG=k" << std::optional<QByteArray>();
        QTest::newRow("line break") << "aGk=\n" << std::optional<QByteArray>();
        // The same two bytes in the URL-safe alphabet, where - and _ replace + and /.
        QTest::newRow("URL alphabet") << "-_8=" << std::optional<QByteArray>();
        QTest::newRow("space") << "aG k" << std::optional<QByteArray>();
        // One character holds six bits, too few for a byte.
        QTest::newRow("three padding") << "a===" << std::optional<QByteArray>();
    }

    void base64IsReadStrictly()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QByteArray>, bytes);
        QCOMPARE(TextToSpeechService::decodeStrictBase64(text), bytes);
    }

    void nobodySignedInSendsNothing()
    {
        // Signed out. No answer is queued, because the service has to stop before it sends
        // anything.
        SpeechRig rig(false);
        TextToSpeechService service(rig.service(), rig.temporary.path());
        LogCapture log;
        QCOMPARE(await(service.generateAudio("Hallo", "de", std::nullopt)), std::nullopt);
        QVERIFY(log.contains("❌ [TTS] User not authenticated"));
        QVERIFY(rig.backend().functionCalls().isEmpty());
    }
};

// The class has Q_OBJECT and lives in a .cpp file, so its moc output has to be included after the
// definition.
CARDORA_TEST(TextToSpeechServiceTest)
#include "TextToSpeechServiceTest.moc"
