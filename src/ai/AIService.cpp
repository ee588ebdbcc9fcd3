#include "ai/AIService.h"

#include "ai/ErrorResponse.h"
#include "ai/Graphemes.h"
#include "platform/AppPaths.h"
#include "platform/Errors.h"
#include "platform/Log.h"

#include <QCoroNetworkReply>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QSslConfiguration>

namespace cardora {

namespace {
bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Spaces and tabs at both ends; line breaks stay.
QString trimSpaces(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

QString removeAll(QString text, const QString& label)
{
    return text.remove(label, Qt::CaseSensitive);
}
} // namespace

AIService::Flashcard AIService::parseFlashcardResponse(const QString& reply)
{
    enum class Section { none, question, answer };
    Section open = Section::none;
    QString question;
    QString answer;
    const QString questionLabel = QStringLiteral("QUESTION:");
    const QString answerLabel = QStringLiteral("ANSWER:");

    for (const QString& rawLine : reply.split(QLatin1Char('\n'))) {
        const QString line = trimSpaces(rawLine);
        if (line.startsWith(questionLabel)) {
            question = removeAll(line, questionLabel).trimmed();
            open = Section::question;
        } else if (line.startsWith(answerLabel)) {
            answer = removeAll(line, answerLabel).trimmed();
            open = Section::answer;
        } else if (!line.isEmpty() && open != Section::none) {
            QString& target = open == Section::question ? question : answer;
            target += QLatin1Char('\n') + line;
        }
    }
    return {question.trimmed(), answer.trimmed()};
}

AIService::LangCard AIService::parseLangCardResponse(const QString& reply)
{
    LangCard card;
    const QString baseLabel = QStringLiteral("BASE:");
    const QString translationLabel = QStringLiteral("TRANSLATION:");
    const QString translationMarker = QStringLiteral(", TRANSLATION:");

    for (const QString& rawLine : reply.split(QLatin1Char('\n'))) {
        const QString line = trimSpaces(rawLine);
        const QString lower = line.toLower();
        if (line.startsWith(baseLabel)) {
            const QString base = trimSpaces(removeAll(line, baseLabel));
            const QString baseLower = base.toLower();
            const bool pinyin = baseLower.contains(QLatin1String(", pinyin:"));
            if (pinyin || baseLower.contains(QLatin1String(", ipa:"))) {
                const QString marker = pinyin ? QStringLiteral(", PINYIN:") : QStringLiteral(", IPA:");
                const qsizetype markerStart = base.indexOf(marker, 0, Qt::CaseInsensitive);
                const qsizetype translationStart = base.indexOf(translationMarker, 0, Qt::CaseInsensitive);
                const qsizetype markerEnd = markerStart + marker.size();
                // A translation marker before the phonetic one leaves no room
                // for a transcription: the line is treated as unreadable.
                if (markerStart < 0 || translationStart < 0 || translationStart < markerEnd) {
                    logLine(QStringLiteral("📝 [DEBUG] Single-line format detected but failed to find ranges"));
                    continue;
                }
                card.baseForm = base.left(markerStart);
                card.transcription = trimSpaces(base.mid(markerEnd, translationStart - markerEnd));
                card.translation = trimSpaces(base.mid(translationStart + translationMarker.size()));
            } else {
                card.baseForm = base;
            }
        } else if (lower.startsWith(QLatin1String("ipa:")) || lower.startsWith(QLatin1String("pinyin:"))) {
            card.transcription = trimSpaces(line.mid(line.indexOf(QLatin1Char(':')) + 1));
        } else if (line.startsWith(translationLabel)) {
            card.translation = trimSpaces(removeAll(line, translationLabel));
        }
    }
    card.baseForm = card.baseForm.trimmed();
    card.transcription = card.transcription.trimmed();
    card.translation = card.translation.trimmed();
    return card;
}

bool AIService::groupingAnswerIsYes(const QString& reply)
{
    const QString answer = reply.trimmed().toUpper();
    if (!answer.startsWith(QLatin1String("YES")))
        return false;
    // "YES." and "YES, THEY DO" say yes; "YESTERDAY" does not.
    return answer.size() == 3 || !answer.at(3).isLetterOrNumber();
}

AIServiceError AIService::errorForStatus(int statusCode, const QByteArray& body)
{
    switch (statusCode) {
    case 400:
    case 404:
    case 500:
    case 502:
    case 503: {
        const auto decoded = ErrorResponse::fromJson(body);
        return AIServiceError::apiError(statusCode, decoded ? decoded->error : QStringLiteral("AI service error"));
    }
    case 401:
        return AIServiceError::missingAPIKey();
    case 429: {
        const auto decoded = ErrorResponse::fromJson(body);
        return AIServiceError::rateLimitExceeded(decoded ? decoded->error : QStringLiteral("Rate limit exceeded"));
    }
    default:
        return AIServiceError::apiError(statusCode, QStringLiteral("Unexpected response"));
    }
}

QString AIService::phoneticFormat(const QString& languageCode)
{
    return languageCode == QLatin1String("zh") ? QStringLiteral("Pinyin") : QStringLiteral("IPA");
}

namespace {
// Settings every request of the AI session carries; Qt has no per-session
// configuration for them.
void applySessionSettings(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    if (request.url().scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        request.setSslConfiguration(tls);
    }
}

QNetworkAccessManager* makeSession()
{
    auto* session = new QNetworkAccessManager(); // lives as long as the process
    auto* cache = new QNetworkDiskCache(session);
    cache->setCacheDirectory(AppPaths::cacheDirectory() + QStringLiteral("/http"));
    cache->setMaximumCacheSize(AIService::diskCacheBytes);
    session->setCache(cache);
    logLine(QStringLiteral("⚙️ [URLSession] Configured with connection pooling and HTTP/2 support"));
    return session;
}

QString timingText(const QJsonObject& performance, const QString& key)
{
    const QJsonValue value = performance.value(key);
    if (!value.isDouble())
        return QStringLiteral("N/A");
    const QString unit = key.endsWith(QLatin1String("Percent")) ? QStringLiteral("%") : QStringLiteral("ms");
    return QString::number(value.toDouble()) + unit;
}

// What the reply tells about itself; never affects the result.
void logReplyDiagnostics(const QByteArray& body, const QStringList& timingKeys)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject()) {
        logLine(QStringLiteral("📦 [Response] Body is not a JSON object"));
        return;
    }
    const QJsonObject object = document.object();
    logLine(QStringLiteral("📦 [Response] Top-level keys: ") + object.keys().join(QStringLiteral(", ")));
    const QJsonValue metadata = object.value(QStringLiteral("_metadata"));
    if (!metadata.isObject()) {
        logLine(QStringLiteral("📦 [Response] No _metadata in response"));
        return;
    }
    logLine(QStringLiteral("📦 [Response] _metadata keys: ") + metadata.toObject().keys().join(QStringLiteral(", ")));
    const QJsonObject performance = metadata.toObject().value(QStringLiteral("performance")).toObject();
    for (const QString& key : timingKeys)
        logLine(QStringLiteral("⏱️ [Edge Perf] ") + key + QStringLiteral(": ") + timingText(performance, key));
}
} // namespace

QNetworkAccessManager& AIService::urlSession()
{
    static QNetworkAccessManager* const session = makeSession();
    return *session;
}

std::optional<QUrl> AIService::edgeFunctionUrl(const QUrl& projectUrl)
{
    const QUrl url(projectUrl.toString() + QStringLiteral("/functions/v1/generate-flashcard"), QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    return url;
}

QCoro::Task<void> AIService::warmUpConnection(QUrl projectUrl)
{
    const auto url = edgeFunctionUrl(projectUrl);
    if (!url) {
        logLine(QStringLiteral("⚠️ [Warm-up] Invalid Supabase URL"));
        co_return;
    }
    QNetworkRequest request(*url);
    applySessionSettings(request);
    request.setTransferTimeout(warmUpTimeoutMs);

    logLine(QStringLiteral("🔥 [Warm-up] Establishing connection to Supabase edge function..."));
    QElapsedTimer elapsed;
    elapsed.start();
    QNetworkReply* reply = urlSession().sendCustomRequest(request, "OPTIONS");
    co_await reply;
    const qint64 ms = elapsed.elapsed();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        logLine(QStringLiteral("✅ [Warm-up] Connection established in %1ms (status: %2)").arg(ms).arg(status.toInt()));
    } else if (reply->error() != QNetworkReply::NoError) {
        logLine(QStringLiteral("⚠️ [Warm-up] Connection warm-up failed (non-critical): ") + reply->errorString());
    } else {
        logLine(QStringLiteral("✅ [Warm-up] Connection established in %1ms").arg(ms));
    }
    reply->deleteLater();
}

AIService::EdgeRequest AIService::makeEdgeFunctionRequest(const QUrl& projectUrl, const QString& anonKey,
                                                          const QString& requestType, const QJsonObject& payload,
                                                          const QString& accessToken)
{
    const QJsonObject envelope{{QStringLiteral("requestType"), requestType}, {QStringLiteral("payload"), payload}};
    const QByteArray body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    const auto url = edgeFunctionUrl(projectUrl);
    if (!url)
        throw AIServiceError::invalidURL();
    QNetworkRequest request(*url);
    applySessionSettings(request);
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("apikey", anonKey.toUtf8());
    request.setTransferTimeout(edgeRequestTimeoutMs);
    return {request, body};
}

AIService::Reply AIService::readEdgeFunctionReply(QNetworkReply* reply, const QByteArray& body,
                                                  const std::function<void(int statusCode)>& failureReport,
                                                  const QStringList& timingKeys)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() != QNetworkReply::NoError)
            throw PlatformError(reply->errorString(), int(reply->error()));
        throw AIServiceError::invalidResponse();
    }
    const int statusCode = status.toInt();
    if (statusCode != 200) {
        if (failureReport)
            failureReport(statusCode);
        throw errorForStatus(statusCode, body);
    }

    logReplyDiagnostics(body, timingKeys);

    const OpenRouterResponse decoded = OpenRouterResponse::fromJson(body);
    if (decoded.choices.isEmpty())
        throw AIServiceError::invalidResponse();
    QString text = decoded.choices.first().message.content;
    const qsizetype length = graphemes::count(text);
    if (length > maxTextLength) {
        text = graphemes::prefix(text, maxTextLength);
        logLine(QStringLiteral("⚠️ [Character Limit] Response content truncated from %1 to %2 characters")
                    .arg(length)
                    .arg(maxTextLength));
    }
    return {text, decoded.usage};
}

} // namespace cardora
