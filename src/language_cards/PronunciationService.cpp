/*
 * Turns a word into a local recording in two HTTP exchanges: a POST to the edge function, whose
 * answer names an audio address, then a GET of that address, whose bytes go into a new file.
 * fetchFromForvo runs these steps in order and throws at the first that fails; fetchPronunciation
 * wraps it and turns every exception into an empty result. requestBody and readForvoAnswer are
 * static and touch no service state.
 */
#include "language_cards/PronunciationService.h"

#include "account/SupabaseService.h"
#include "base/AtomicFile.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "language_cards/EdgeFunctionCall.h"
#include "language_cards/PronunciationError.h"
#include "language_cards/SharedHttpSession.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace cardora {

using namespace Qt::StringLiterals;

// The account is held through a QPointer, so it is not owned and the pointer clears itself when
// the account is destroyed. An empty folder name selects the system's temporary folder.
PronunciationService::PronunciationService(SupabaseService& account, QString temporaryFolder)
    : m_account(&account)
    , m_temporaryFolder(temporaryFolder.isEmpty() ? QDir::tempPath() : std::move(temporaryFolder))
{
}

QByteArray PronunciationService::requestBody(const QString& word, const QString& languageCode,
                                             const std::optional<QString>& countryCode, const QString& gender)
{
    // QJsonObject keeps its keys sorted, so "cat" in "en" with gender "m" and no country gives
    // {"payload":{"gender":"m","languageCode":"en","word":"cat"},"requestType":"pronunciation"}.
    QJsonObject payload{{u"word"_s, word}, {u"languageCode"_s, languageCode}, {u"gender"_s, gender}};
    // Without a country the key is left out altogether, not sent as null or as an empty text.
    if (countryCode)
        payload.insert(u"countryCode"_s, *countryCode);
    const QJsonObject body{{u"requestType"_s, u"pronunciation"_s}, {u"payload"_s, payload}};
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

QCoro::Task<std::optional<PronunciationResult>> PronunciationService::fetchPronunciation(
    QString word, QString languageCode, std::optional<QString> countryCode, std::optional<QString> gender) const
{
    logLine(u"🔊 Fetching pronunciation for '"_s + word + u"' in "_s + languageCode + u" via Edge Function"_s);
    std::optional<PronunciationResult> result;
    try {
        result = co_await fetchFromForvo(word, languageCode, countryCode, gender);
    } catch (...) {
        // Whatever was thrown ends here; a caller that needs the reason has to await
        // fetchFromForvo itself.
        result.reset();
    }
    if (result)
        logLine(u"✅ Found pronunciation from Forvo"_s);
    else
        logLine(u"⚠️ No pronunciation found for '"_s + word + u"' in language '"_s + languageCode + u"'"_s);
    co_return result;
}

QUrl PronunciationService::readForvoAnswer(const QByteArray& body, const QString& languageCode)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw PlatformError(parseError.errorString(), int(parseError.error));
    // Valid JSON can still be an array, which has no keys to read, so it is refused apart from a
    // syntax error.
    if (!document.isObject()) {
        logLine(u"❌ Failed to parse Edge Function response as JSON"_s);
        throw PronunciationError::apiError(u"Invalid JSON response from Edge Function"_s);
    }
    const QJsonValue path = document.object().value(u"pathmp3"_s);
    const QJsonValue code = document.object().value(u"code"_s);
    // A missing key yields an undefined value, which is no string either, so absent and wrongly
    // typed fields both end here.
    if (!path.isString() || !code.isString()) {
        logLine(u"❌ Invalid response structure from Edge Function"_s);
        throw PronunciationError::apiError(u"Invalid response structure"_s);
    }
    // The comparison is exact, letter case included: an answer of "EN" to a request for "en" is
    // refused, so a card gets no recording marked with another language.
    if (code.toString() != languageCode) {
        logLine(u"⚠️ Language mismatch: expected '"_s + languageCode + u"', got '"_s + code.toString() + u"'"_s);
        throw PronunciationError::apiError(u"Language mismatch in response"_s);
    }
    // Only a web address is fetched: never a local file or embedded data.
    const QUrl audioUrl(path.toString(), QUrl::StrictMode);
    if (!SharedHttpSession::isFetchable(audioUrl)) {
        logLine(u"❌ Invalid audio URL from Edge Function"_s);
        throw PronunciationError::invalidURL();
    }
    return audioUrl;
}

QCoro::Task<PronunciationResult> PronunciationService::fetchFromForvo(QString word, QString languageCode,
                                                                      std::optional<QString> countryCode,
                                                                      std::optional<QString> gender) const
{
    const QString voice = gender.value_or(u"m"_s);
    // The folder, limits and account are copied before the first co_await, and no member is read
    // after it. A call to setDownloadLimits during a look-up therefore affects only later ones.
    const QString temporaryFolder = m_temporaryFolder;
    const SharedHttpSession::Limits downloadLimits{m_downloadTimeoutMs, m_maxRecordingBytes};
    const QPointer<SupabaseService> account = m_account;
    const bool signedIn = co_await SupabaseService::isSignedIn(account);
    if (!signedIn) {
        logLine(u"❌ User not authenticated"_s);
        throw PronunciationError::missingAPIKey();
    }
    QPointer<BackendClient> client = &account->client();
    // The address and key are taken before the session is awaited; once that await returns, only
    // these local copies are used and the client is not touched again.
    const QUrl projectUrl = client->projectUrl();
    const QString anonKey = client->anonKey();
    const BackendSession session = co_await client->session();

    const QByteArray body = requestBody(word, languageCode, countryCode, voice);
    QNetworkRequest request = EdgeFunctionCall::request(projectUrl, anonKey, session.accessToken);
    logLine(u"🌐 Calling Edge Function for pronunciation..."_s);
    const SharedHttpSession::Limits edgeLimits{EdgeFunctionCall::timeoutMs, EdgeFunctionCall::maxAnswerBytes};
    const HttpAnswer answer = co_await SharedHttpSession::post(request, body, edgeLimits);
    // Status 0 stands for an exchange without an HTTP status, so it gets its own message instead
    // of "Edge Function error (0)".
    if (answer.status == 0) {
        logLine(u"❌ Invalid HTTP response from Edge Function"_s);
        throw PronunciationError::apiError(u"Invalid response from Edge Function"_s);
    }
    logLine(u"🔍 Edge Function response status code: "_s + QString::number(answer.status));
    if (answer.status != 200) {
        const QString text = EdgeFunctionCall::bodyText(answer.body);
        const QString failure = u"Edge Function error ("_s + QString::number(answer.status) + u"): "_s + text;
        logLine(u"❌ "_s + failure);
        // The backend's own message is preferred; the text with status and body is used only when
        // none can be read from the answer.
        throw PronunciationError::apiError(EdgeFunctionCall::backendMessage(answer.body).value_or(failure));
    }

    const QUrl audioUrl = readForvoAnswer(answer.body, languageCode);

    logLine(u"🌐 Downloading audio from Forvo..."_s);
    const HttpAnswer audio = co_await SharedHttpSession::get(audioUrl, downloadLimits);
    if (audio.status != 200) {
        logLine(u"❌ Failed to download audio from Forvo"_s);
        throw PronunciationError::apiError(u"Failed to download audio file"_s);
    }

    // The fresh UUID gives each download its own name, so look-ups of the same word running side
    // by side do not write to one file.
    const QString filePath = QDir(temporaryFolder).filePath(
        u"forvo_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".mp3"_s);
    // Written whole or not at all: a truncated recording (a full disk)
    // would otherwise be reported as done and reused from the cache.
    QString error;
    if (!writeFileAtomically(filePath, audio.body, &error))
        throw PlatformError(error);
    logLine(u"✅ Forvo audio downloaded and saved to: "_s + filePath);

    PronunciationResult result;
    // The result points at the local copy, not at the web address; the file is left in place for
    // the caller.
    result.audioURL = QUrl::fromLocalFile(filePath);
    result.source = PronunciationSource::forvo;
    result.languageCode = languageCode;
    co_return result;
}

} // namespace cardora
