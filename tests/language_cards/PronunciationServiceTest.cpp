/*
 * Checks PronunciationService from the request it sends to the recording it leaves in a temporary
 * folder. A fetch has two steps: a backend function answers with an address and a language code,
 * then the sound is downloaded from that address. SpeechRig supplies the stub backend, the session
 * and the folder, and function replies are queued before the calls that use them. The tests call
 * both entry points, since fetchFromForvo fails with an error where fetchPronunciation logs and
 * gives an empty result.
 */
#include "AsyncWait.h"
#include "LogCapture.h"
#include "SpeechRig.h"
#include "TestRegistry.h"

#include "base/Errors.h"
#include "language_cards/PronunciationError.h"
#include "language_cards/PronunciationService.h"
#include "platform/HttpClient.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace cardora;
using namespace cardora::test;

// Whole stub answers and optional strings are used as table columns, and QTest can hold them in a
// QVariant only once their types are declared here.
Q_DECLARE_METATYPE(cardora::test::StubResponse)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Gives empty bytes when the file cannot be opened, so a missing recording fails the comparison
// with the expected one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The length has to be given: the literal has a zero as its fifth byte, where QByteArray would
// otherwise stop.
const QByteArray recording = QByteArray("ID3\x04\x00 fake mp3 bytes", 20);
} // namespace

// There are no fields: each test builds its own SpeechRig, so queued replies, routes and temporary
// files do not carry over into the next test or table row.
class PronunciationServiceTest : public QObject {
    Q_OBJECT

private slots:
    void theRequestIsExact_data()
    {
        QTest::addColumn<std::optional<QString>>("country");
        QTest::addColumn<std::optional<QString>>("gender");
        QTest::addColumn<QJsonObject>("payload");
        // The two missing values are handled differently: a missing gender is sent as "m", while a
        // missing country leaves its key out altogether.
        QTest::newRow("no country, no gender")
            << std::optional<QString>() << std::optional<QString>()
            << QJsonObject{{"word", "Haus"}, {"languageCode", "de"}, {"gender", "m"}};
        QTest::newRow("country and gender")
            << std::optional<QString>("DE") << std::optional<QString>("f")
            << QJsonObject{{"word", "Haus"}, {"languageCode", "de"}, {"gender", "f"}, {"countryCode", "DE"}};
    }

    void theRequestIsExact()
    {
        QFETCH(std::optional<QString>, country);
        QFETCH(std::optional<QString>, gender);
        QFETCH(QJsonObject, payload);
        SpeechRig rig;
        // An error reply ends the exchange after one request, so no recording has to be set up.
        // fetchPronunciation turns the failure into an empty result, and the await does not throw.
        rig.backend().enqueueFunctionError(404, "Not found");
        PronunciationService service(rig.service(), rig.temporary.path());
        (void)await(service.fetchPronunciation("Haus", "de", country, gender));

        const auto calls = rig.backend().functionCalls();
        QCOMPARE(calls.size(), 1);
        const StubRequest& call = calls.first();
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments. Objects are compared by content, so the order of keys does not matter.
        QCOMPARE(call.json(), (QJsonObject{{"requestType", "pronunciation"}, {"payload", payload}}));
        // None of the values sent contains a space, so a space or line break could only come from
        // indented JSON.
        QVERIFY(!call.body.contains(' ') && !call.body.contains('\n')); // compact
        // Two credentials go with the call: the user's token as bearer, and the project's
        // anonymous key in a header of its own.
        QCOMPARE(call.header("authorization"), "Bearer " + rig.accessToken().toUtf8());
        QCOMPARE(call.header("apikey"), rig.backend().anonKey().toUtf8());
        QCOMPARE(call.header("content-type"), "application/json");
    }

    void aRecordingIsDownloadedIntoANewTemporaryFile()
    {
        SpeechRig rig;
        rig.backend().server().route("GET", "/audio/haus.mp3", StubResponse::text(recording, 200, "audio/mpeg"));
        const QJsonObject answer{{"pathmp3", rig.backend().server().url("/audio/haus.mp3").toString()}, {"code", "de"}};
        rig.backend().enqueueFunctionReply(StubResponse::json(answer));
        // Each fetch uses up one queued reply, and the test fetches twice.
        rig.backend().enqueueFunctionReply(StubResponse::json(answer));
        PronunciationService service(rig.service(), rig.temporary.path());
        LogCapture log;

        const auto first = await(service.fetchPronunciation("Haus", "de", std::nullopt, std::nullopt));
        QVERIFY(first.has_value());
        QCOMPARE(first->source, PronunciationSource::forvo);
        QCOMPARE(first->languageCode, "de");
        QCOMPARE(first->ipa, std::nullopt);
        const QString path = first->audioURL.toLocalFile();
        // The folder is compared apart from the file name, which holds a new UUID each time and
        // can only be matched by its form.
        QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(rig.temporary.path()).absoluteFilePath());
        QVERIFY2(QRegularExpression("^forvo_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mp3$")
                     .match(QFileInfo(path).fileName())
                     .hasMatch(),
                 qPrintable(path));
        QCOMPARE(readFile(path), recording);
        QVERIFY(log.contains("✅ Found pronunciation from Forvo"));

        const auto second = await(service.fetchPronunciation("Haus", "de", std::nullopt, std::nullopt));
        // The check for a value comes first, so an empty result fails the test instead of being
        // dereferenced. The same word must give a second file, which leaves the first one intact
        // for whoever still plays it.
        QVERIFY(second && second->audioURL != first->audioURL);
        QCOMPARE(rig.temporaryFiles().size(), 2);
    }

    // The columns are the function's reply, the path that "@audio" is turned into, and the exact
    // text of the error. Rows without "@audio" in their reply fail before the path matters.
    void failuresEndInNoRecording_data()
    {
        QTest::addColumn<StubResponse>("answer");
        QTest::addColumn<QString>("audioPath");
        QTest::addColumn<QString>("description");
        const QString audio = "/audio/haus.mp3";
        QTest::newRow("backend error text") << StubResponse::json(QJsonObject{{"error", "Not found"}}, 404) << audio
                                            << "Pronunciation API error: Not found";
        QTest::newRow("plain-text failure") << StubResponse::text("boom", 500) << audio
                                            << "Pronunciation API error: Edge Function error (500): boom";
        // An "error" value is used as the message only when it is text. Here it is a number, so
        // the message falls back to the status and the raw body, as for the plain-text row.
        QTest::newRow("error that is no text")
            << StubResponse::json(QJsonObject{{"error", 7}}, 400) << audio
            << "Pronunciation API error: Edge Function error (400): {\"error\":7}";
        QTest::newRow("JSON array") << StubResponse::json(QJsonArray{1}) << audio
                                    << "Pronunciation API error: Invalid JSON response from Edge Function";
        QTest::newRow("empty object") << StubResponse::json(QJsonObject{}) << audio
                                      << "Pronunciation API error: Invalid response structure";
        // The word is asked for in "en", and "EN" does not count as the same code: the comparison
        // is case-sensitive.
        QTest::newRow("language differs in case")
            << StubResponse::json(QJsonObject{{"pathmp3", "@audio"}, {"code", "EN"}}) << audio
            << "Pronunciation API error: Language mismatch in response";
        // The function's reply is in order here. It is the second step, the download, that fails.
        QTest::newRow("download answered 404")
            << StubResponse::json(QJsonObject{{"pathmp3", "@audio"}, {"code", "en"}}) << "/audio/missing.mp3"
            << "Pronunciation API error: Failed to download audio file";
        // Addresses that would read a local file or embedded data are refused.
        QTest::newRow("file address") << StubResponse::json(QJsonObject{{"pathmp3", "file:///etc/passwd"}, {"code", "en"}})
                                      << audio << "Invalid pronunciation API URL";
        QTest::newRow("data address")
            << StubResponse::json(QJsonObject{{"pathmp3", "data:audio/mpeg;base64,SUQz"}, {"code", "en"}}) << audio
            << "Invalid pronunciation API URL";
        QTest::newRow("resource address") << StubResponse::json(QJsonObject{{"pathmp3", "qrc:/x.mp3"}, {"code", "en"}})
                                          << audio << "Invalid pronunciation API URL";
    }

    void failuresEndInNoRecording()
    {
        QFETCH(StubResponse, answer);
        QFETCH(QString, audioPath);
        QFETCH(QString, description);
        SpeechRig rig;
        rig.backend().server().route("GET", "/audio/haus.mp3", StubResponse::text(recording, 200, "audio/mpeg"));
        rig.backend().server().route("GET", "/audio/missing.mp3", StubResponse::text("nope", 404));
        // "@audio" stands for the stub's own recording address.
        answer.body.replace("@audio", rig.backend().server().url(audioPath).toString().toUtf8());
        // One reply is for fetchFromForvo and one for fetchPronunciation, so both meet the same
        // failure.
        rig.backend().enqueueFunctionReply(answer);
        rig.backend().enqueueFunctionReply(answer);
        PronunciationService service(rig.service(), rig.temporary.path());

        const auto error = awaitError<PronunciationError>(service.fetchFromForvo("Haus", "en", std::nullopt, std::nullopt));
        QCOMPARE(error.description(), description);
        // The capture starts after the first call, so the warning found below comes from
        // fetchPronunciation.
        LogCapture log;
        QCOMPARE(await(service.fetchPronunciation("Haus", "en", std::nullopt, std::nullopt)), std::nullopt);
        QVERIFY(log.contains("⚠️ No pronunciation found for 'Haus' in language 'en'"));
        // Neither call may leave a file behind, not even the row whose download was started and
        // answered with 404.
        QVERIFY(rig.temporaryFiles().isEmpty());
        QVERIFY(rig.backend().server().requestCount("/etc/passwd") == 0);
    }

    void aBodyThatIsNoJsonPassesTheReaderErrorOn()
    {
        SpeechRig rig;
        // This body cannot be parsed at all, so a PlatformError comes through. The "JSON array"
        // row above parses but has the wrong shape, and ends in a PronunciationError.
        rig.backend().enqueueFunctionReply(StubResponse::text("<html>", 200, "text/html"));
        PronunciationService service(rig.service(), rig.temporary.path());
        (void)awaitError<PlatformError>(service.fetchFromForvo("Haus", "de", std::nullopt, std::nullopt));
    }

    void recordingsOverTheCapOrTooSlowAreDropped_data()
    {
        QTest::addColumn<StubResponse>("download");
        StubResponse large = StubResponse::text(QByteArray(64 * 1024, 'x'), 200, "audio/mpeg");
        StubResponse slow = StubResponse::text(recording, 200, "audio/mpeg");
        // The slow answer has only 20 bytes, far below the cap, so the time limit is the one thing
        // left to end it.
        slow.hang = true;
        QTest::newRow("over the size cap") << large;
        QTest::newRow("past the time-out") << slow;
    }

    void recordingsOverTheCapOrTooSlowAreDropped()
    {
        QFETCH(StubResponse, download);
        SpeechRig rig;
        rig.backend().server().route("GET", "/audio/haus.mp3", download);
        rig.backend().enqueueFunctionReply(StubResponse::json(
            QJsonObject{{"pathmp3", rig.backend().server().url("/audio/haus.mp3").toString()}, {"code", "de"}}));
        PronunciationService service(rig.service(), rig.temporary.path());
        // The same limits serve both rows: 64 KiB is over the cap of 16 KiB, and the hanging
        // answer runs into the 500.
        service.setDownloadLimits(500, 16 * 1024);
        (void)awaitError<PlatformError>(service.fetchFromForvo("Haus", "de", std::nullopt, std::nullopt));
        QVERIFY(rig.temporaryFiles().isEmpty());
    }

    // A slow line that keeps the floor rate brings the whole recording,
    // though it takes far longer than twice the idle limit; a trickle below
    // the floor still ends, at its whole limit.
    void aRecordingOverASlowLineArrivesButATrickleEnds_data()
    {
        QTest::addColumn<qint64>("bytesPerSecond");
        QTest::addColumn<bool>("arrives");
        QTest::newRow("the cap at the floor rate") << HttpOptions::floorBytesPerSecond << true;
        // About 50 bytes have come when the five seconds are over. Bytes keep arriving, so it is
        // the limit on the whole exchange that ends this row.
        QTest::newRow("ten bytes a second") << qint64(10) << false;
    }
    void aRecordingOverASlowLineArrivesButATrickleEnds()
    {
        QFETCH(qint64, bytesPerSecond);
        QFETCH(bool, arrives);
        // Four seconds at the floor rate, with an idle limit of one: the
        // whole exchange gets five.
        const qint64 cap = 4 * HttpOptions::floorBytesPerSecond;
        // Filled up with "x" to exactly the cap, so the arriving row also shows that a recording
        // of just that size is still accepted.
        const QByteArray full = recording + QByteArray(cap - recording.size(), 'x');
        StubResponse slow = StubResponse::text(full, 200, "audio/mpeg");
        slow.bytesPerSecond = bytesPerSecond;
        SpeechRig rig;
        rig.backend().server().route("GET", "/audio/haus.mp3", slow);
        rig.backend().enqueueFunctionReply(StubResponse::json(
            QJsonObject{{"pathmp3", rig.backend().server().url("/audio/haus.mp3").toString()}, {"code", "de"}}));
        PronunciationService service(rig.service(), rig.temporary.path());
        // The cap sets the time as well: cap divided by the floor rate is four seconds, and the
        // idle limit of 1000 adds one.
        service.setDownloadLimits(1000, cap);
        if (arrives) {
            const PronunciationResult result = await(service.fetchFromForvo("Haus", "de", std::nullopt, std::nullopt));
            QCOMPARE(readFile(result.audioURL.toLocalFile()), full);
        } else {
            const auto error = awaitError<PlatformError>(service.fetchFromForvo("Haus", "de", std::nullopt, std::nullopt));
            QCOMPARE(error.description(), QStringLiteral("The request timed out."));
            QVERIFY(rig.temporaryFiles().isEmpty());
        }
    }

    void nobodySignedInSendsNothing()
    {
        // With false the rig has no signed-in user.
        SpeechRig rig(false);
        PronunciationService service(rig.service(), rig.temporary.path());
        LogCapture log;
        // Being signed out is no error for this entry point: the result is empty and the reason
        // goes to the log.
        QCOMPARE(await(service.fetchPronunciation("Haus", "de", std::nullopt, std::nullopt)), std::nullopt);
        QVERIFY(log.contains("❌ User not authenticated"));
        QVERIFY(rig.backend().functionCalls().isEmpty());
        const auto error = awaitError<PronunciationError>(service.fetchFromForvo("Haus", "de", std::nullopt, std::nullopt));
        // Called directly, fetchFromForvo reports the missing sign-in as MissingAPIKey, so a
        // caller has to read that kind as covering this case too.
        QCOMPARE(error.kind(), PronunciationError::Kind::MissingAPIKey);
    }
};

// The moc code for the class is included after it, because the class is defined in this source
// file and not in a header.
CARDORA_TEST(PronunciationServiceTest)
#include "PronunciationServiceTest.moc"
