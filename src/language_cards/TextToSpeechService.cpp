/*
 * Turns a sentence into an MP3 file through a Supabase Edge Function. generateAudio is the
 * tolerant entry: it awaits generateSpeech and turns whatever that throws into an empty result.
 * generateSpeech needs a signed-in user; it takes the session's token, posts the body from
 * requestBody, lets readSpeechAnswer unpack the base64 audio and writes it under a new name in the
 * temporary folder.
 */
#include "language_cards/TextToSpeechService.h"

#include "account/SupabaseService.h"
#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "base/Log.h"
#include "language_cards/EdgeFunctionCall.h"
#include "language_cards/SharedHttpSession.h"
#include "language_cards/TTSError.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace cardora {

using namespace Qt::StringLiterals;

TextToSpeechService::TextToSpeechService(SupabaseService& account, QString temporaryFolder)
    : m_account(&account)
    , m_temporaryFolder(temporaryFolder.isEmpty() ? QDir::tempPath() : std::move(temporaryFolder))
{
}

QByteArray TextToSpeechService::requestBody(const QString& text, const QString& languageCode, const QString& gender)
{
    const QJsonObject payload{{u"text"_s, text}, {u"languageCode"_s, languageCode}, {u"gender"_s, gender}};
    const QJsonObject body{{u"requestType"_s, u"text_to_speech"_s}, {u"payload"_s, payload}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// Accepts only padded base64 without line breaks: "QUJD" gives "ABC" and "QUI=" gives "AB", while
// "QUI" is refused for its length. An empty text passes and gives an empty array.
std::optional<QByteArray> TextToSpeechService::decodeStrictBase64(const QString& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool inAlphabet = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')
            || c == u'+' || c == u'/';
        if (c == u'=') {
            ++padding;
            continue;
        }
        // Padding only at the very end, at most two characters of it.
        if (!inAlphabet || padding > 0)
            return std::nullopt;
    }
    // The length test lets "Q===" through, so the number of padding characters needs its own
    // limit.
    if (padding > 2)
        return std::nullopt;
    // Every character is known to be ASCII by now, so the conversion to Latin-1 loses nothing.
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QCoro::Task<std::optional<QUrl>> TextToSpeechService::generateAudio(QString text, QString languageCode,
                                                                    std::optional<QString> gender) const
{
    const QString voice = gender.value_or(u"m"_s);
    // The limit counts graphemes, so the log never cuts a character in half. It affects the log
    // line alone; the whole text is sent.
    const bool cut = graphemes::count(text) > 50;
    logLine(u"🔊 [TTS] Generating audio for sentence: '"_s + graphemes::prefix(text, 50) + (cut ? u"..."_s : QString())
            + u"'"_s);
    logLine(u"🔊 [TTS] Language: "_s + languageCode + u", Gender: "_s + voice);
    std::optional<QUrl> location;
    // No exception leaves this block, whether it comes from signing in, the network, decoding or
    // the disk. A caller sees only an empty result, and the cause is not logged here.
    try {
        location = co_await generateSpeech(text, languageCode, voice);
    } catch (...) {
        location.reset();
    }
    if (location)
        logLine(u"✅ [TTS] Audio generated successfully"_s);
    else
        logLine(u"⚠️ [TTS] Failed to generate audio - continuing without audio"_s);
    co_return location;
}

QByteArray TextToSpeechService::readSpeechAnswer(const QByteArray& body)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PlatformError(parseError.errorString(), int(parseError.error));
    if (!document.isObject() && !document.isArray())
        throw PlatformError(u"The answer is JSON but neither an object nor an array"_s);
    // An array is valid JSON but has no named fields, so it is turned away before object() is
    // used, which would give an empty object for it.
    if (document.isArray()) {
        logLine(u"❌ [TTS] Failed to parse Edge Function response as JSON"_s);
        throw TTSError::apiError(u"Invalid JSON response from Edge Function"_s);
    }
    // A missing key gives an undefined value, which is not a string, so the same test covers an
    // absent and a wrongly typed field.
    const QJsonValue content = document.object().value(u"audioContent"_s);
    if (!content.isString()) {
        logLine(u"❌ [TTS] Invalid response structure from Edge Function - missing audioContent"_s);
        throw TTSError::apiError(u"Invalid response structure"_s);
    }
    const QString base64 = content.toString();
    logLine(u"🔍 [TTS] Received base64 audio content ("_s + QString::number(base64.size()) + u" chars)"_s);
    const std::optional<QByteArray> audio = decodeStrictBase64(base64);
    if (!audio) {
        logLine(u"❌ [TTS] Failed to decode base64 audio content"_s);
        throw TTSError::apiError(u"Failed to decode audio data"_s);
    }
    logLine(u"✅ [TTS] Decoded audio data ("_s + QString::number(audio->size()) + u" bytes)"_s);
    return *audio;
}

QCoro::Task<QUrl> TextToSpeechService::generateSpeech(QString text, QString languageCode, QString gender) const
{
    // Members are copied before the first co_await, and the rest works on these locals. Reading a
    // member after a suspension would require the service to be still alive then.
    const QString temporaryFolder = m_temporaryFolder;
    const QPointer<SupabaseService> account = m_account;
    const bool signedIn = co_await SupabaseService::isSignedIn(account);
    if (!signedIn) {
        logLine(u"❌ [TTS] User not authenticated"_s);
        throw TTSError::missingAPIKey();
    }
    QPointer<BackendClient> client = &account->client();
    // The address and key are read before waiting for the session, and the client is not used
    // again once that wait is over.
    const QUrl projectUrl = client->projectUrl();
    const QString anonKey = client->anonKey();
    const BackendSession session = co_await client->session();

    const QByteArray body = requestBody(text, languageCode, gender);
    QNetworkRequest request = EdgeFunctionCall::request(projectUrl, anonKey, session.accessToken);
    logLine(u"🌐 [TTS] Calling Edge Function for TTS..."_s);
    const SharedHttpSession::Limits limits{EdgeFunctionCall::timeoutMs, EdgeFunctionCall::maxAnswerBytes};
    const HttpAnswer answer = co_await SharedHttpSession::post(request, body, limits);
    if (answer.status == 0) {
        logLine(u"❌ [TTS] Invalid HTTP response from Edge Function"_s);
        throw TTSError::apiError(u"Invalid response from Edge Function"_s);
    }
    logLine(u"🔍 [TTS] Edge Function response status code: "_s + QString::number(answer.status));
    if (answer.status != 200) {
        // The log gets the status and the body text, while the error prefers the message found in
        // the answer and falls back to this longer text.
        const QString failure = u"Edge Function error ("_s + QString::number(answer.status) + u"): "_s
            + EdgeFunctionCall::bodyText(answer.body);
        logLine(u"❌ [TTS] "_s + failure);
        throw TTSError::apiError(EdgeFunctionCall::backendMessage(answer.body).value_or(failure));
    }

    const QByteArray audio = readSpeechAnswer(answer.body);

    // A new UUID for each recording keeps requests that run at the same time, even for the same
    // text, from writing to one file.
    const QString filePath = QDir(temporaryFolder).filePath(
        u"tts_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".mp3"_s);
    // Written whole or not at all: a truncated recording (a full disk)
    // would otherwise be reported as done and reused from the cache.
    QString error;
    if (!writeFileAtomically(filePath, audio, &error))
        throw PlatformError(error);
    logLine(u"✅ [TTS] Audio saved to: "_s + filePath);
    co_return QUrl::fromLocalFile(filePath);
}

} // namespace cardora
