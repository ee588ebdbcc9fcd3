/*
 * Gets flashcards, language cards, base forms and grouping decisions from one edge function of the
 * backend. Each generating call first copies a context and waits for the sign-in check, then goes
 * through requestFlashcard or callEdgeFunction. Both refresh a missing profile cache, fetch the
 * session, build the request, post it and read the reply, whose text is then parsed. What a
 * request needs after a wait travels in the context, because the service, the account or the HTTP
 * client can disappear meanwhile; the account is therefore checked again after waits.
 */
#include "ai/AIService.h"

#include "ai/GroupingAnswer.h"

#include "account/AuthenticationError.h"
#include "account/SupabaseService.h"
#include "ai/AnalyticsService.h"
#include "ai/ErrorResponse.h"
#include "ai/FlashcardPrompts.h"
#include "base/Graphemes.h"
#include "base/LinuxTexts.h"
#include "model/LanguageHelper.h"
#include "model/PreferencesManager.h"
#include "base/Errors.h"
#include "base/Log.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSslConfiguration>

namespace cardora {

namespace {
bool isHorizontalSpace(QChar c)
{
    // The category also covers the no-break and the ideographic space. A line feed is a control
    // character and does not count.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Spaces and tabs at both ends; line breaks stay.
QString trimSpaces(const QString& text)
{
    // The second loop stops at start, so text made only of spaces gives an empty string. " a b \n"
    // keeps its last space, because the line feed behind it ends the search.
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

// The first maxTextLength user-perceived characters of text; a cut is logged
// under what names the text.
QString bounded(const QString& text, const QString& what)
{
    // Counted in graphemes, not UTF-16 units: an emoji built from several code points counts as
    // one and is not split by the cut. Text of exactly the limit passes whole.
    const qsizetype length = graphemes::count(text);
    if (length <= AIService::maxTextLength)
        return text;
    logLine(QStringLiteral("⚠️ [Character Limit] %1 truncated from %2 to %3 characters")
                .arg(what)
                .arg(length)
                .arg(AIService::maxTextLength));
    return graphemes::prefix(text, AIService::maxTextLength);
}

// Names looked up under "performance" in the reply's metadata and logged in this order. The ending
// "Percent" decides the unit, so it matters when a key is added.
const QStringList flashcardTimingKeys{
    QStringLiteral("edgeTotal"), QStringLiteral("edgeAuthVerify"), QStringLiteral("edgeProfileFetch"),
    QStringLiteral("edgeApiKeyRetrieval"), QStringLiteral("edgePreOpenRouter"), QStringLiteral("edgeOpenRouter"),
    QStringLiteral("edgeOpenRouterPercent"),
};
const QStringList genericTimingKeys{
    QStringLiteral("edgeTotal"), QStringLiteral("edgeOpenRouter"), QStringLiteral("edgeOpenRouterPercent"),
    QStringLiteral("edgeProfileFetch"), QStringLiteral("edgeApiKeyRetrieval"),
};
} // namespace

AIService::AIService(SupabaseService& account, PreferencesManager& preferences, AnalyticsService& analytics,
                     HttpClient& http)
    : m_account(&account)
    , m_preferences(&preferences)
    , m_analytics(&analytics)
    , m_cache(std::make_shared<FlashcardResponseCache>())
    , m_http(&http)
{
}

HttpOptions AIService::defaultRequestOptions()
{
    HttpOptions options;
    // The constants are in seconds and the options in milliseconds: 30 would become 30000.
    options.timeoutMs = requestTimeoutSeconds * 1000;
    options.totalTimeoutMs = resourceTimeoutSeconds * 1000;
    return options;
}

AIService::~AIService() = default;

AIService::Context AIService::context()
{
    // When the analytics service has gone, an empty one takes its place, so tracking calls need no
    // null check.
    return Context{m_account, m_http, m_requestOptions, m_cache,
                   m_analytics ? *m_analytics : AnalyticsService({}, {})};
}

QCoro::Task<HttpAnswer> AIService::post(const Context& context, const EdgeRequest& edge)
{
    // The client may have gone during the waits before this call.
    if (!context.http)
        throw AIServiceError::networkError(QStringLiteral("No network"));
    HttpAnswer answer;
    // Only HttpError is translated; other exceptions reach the caller as they are.
    try {
        answer = co_await context.http->post(edge.request, edge.body, context.options);
    } catch (const HttpError& error) {
        throw transportError(error);
    }
    co_return answer;
}

AIServiceError AIService::transportError(const HttpError& error)
{
    // Just the unreadable kind with code 0 counts as a bad answer. The same kind with another code
    // stays a network error and keeps its description.
    if (error.kind() == HttpError::Kind::unreadable && error.code() == 0)
        return AIServiceError::invalidResponse();
    return AIServiceError::networkError(error.description());
}

QCoro::Task<void> AIService::ensureSignedIn(QPointer<SupabaseService> account)
{
    // Signed out, account gone and stored session not read in time all come back as false, so they
    // share one error.
    const bool signedIn = co_await SupabaseService::isSignedIn(account);
    if (!signedIn)
        throw AIServiceError::missingAPIKey();
}

QString AIService::languageName(const QString& languageCode)
{
    // A code the helper does not know is shown in capitals: "xx" becomes "XX".
    if (const auto language = LanguageHelper::language(languageCode))
        return language->name;
    return languageCode.toUpper();
}

QString AIService::checkedWord(const QString& word)
{
    // Trimming is only for the test: " Haus " is accepted and goes on with its spaces.
    if (word.trimmed().isEmpty())
        throw AIServiceError::emptyText();
    return bounded(word, QStringLiteral("Word"));
}

QCoro::Task<void> AIService::refreshProfileCacheWhenStale(QPointer<SupabaseService> account)
{
    if (!account)
        throw AIServiceError::missingAPIKey();
    // Cached data ends the call without a request.
    if (account->authCache().getCachedData())
        co_return;
    logLine(QStringLiteral("🔄 [4hr Cache] Profile cache expired or missing, refreshing..."));
    // A failed refresh is logged and dropped, so the AI request goes ahead without it. The account
    // can disappear during this wait, which is why callers check it again afterwards.
    try {
        co_await account->authCache().refreshCache();
    } catch (const std::exception& error) {
        logLine(QStringLiteral("⚠️ [4hr Cache] Cache refresh failed: ") + describeError(error));
    }
}

QCoro::Task<AIService::Flashcard> AIService::generateFlashcard(QString text, std::optional<QString> deckName,
                                                               std::optional<DeckConfiguration> deckConfiguration,
                                                               QString cardType, bool isReverse,
                                                               std::optional<QString> currentQuestion,
                                                               std::optional<QString> currentAnswer, bool regenerate)
{
    // Taken before the wait: this client may go meanwhile.
    const Context requestContext = context();
    PreferencesManager* const preferences = m_preferences;
    // Checked before the text, so a signed-out user with an empty field is told about the sign-in
    // first.
    co_await ensureSignedIn(requestContext.account);
    if (text.trimmed().isEmpty())
        throw AIServiceError::emptyText();

    // Cut before the prompt and the cache key are built, so both rest on the same text.
    text = bounded(text, QStringLiteral("Input text"));

    std::optional<DeckConfiguration> configuration = std::move(deckConfiguration);
    // A configuration passed in wins over the stored one, which is looked up only when there is a
    // deck name. With neither, the deck context is empty.
    if (!configuration && deckName && preferences)
        configuration = preferences->getDeckConfiguration(*deckName);
    const QString deckContext = configuration ? configuration->buildDeckContext() : QString();

    const QString systemPrompt = FlashcardPrompts::systemPrompt(cardType, deckContext, isReverse);
    const QString userPrompt = FlashcardPrompts::userPrompt(text, isReverse, currentQuestion, currentAnswer);

    // The cache key leaves out the reverse flag and the current card, so a
    // reversed draft neither reads nor writes it; a regenerate skips the
    // look-up and its fresh draft replaces the cached one.
    const bool useCache = !isReverse && !regenerate;
    // A plain draft looks up and stores, a regenerated one only stores, and a reversed one does
    // neither, regenerated or not.
    const bool storeInCache = !isReverse;
    try {
        // The co_await has to be inside the try: exceptions of the inner coroutine surface there
        // and nowhere else.
        co_return co_await requestFlashcard(requestContext, text, systemPrompt, userPrompt, deckName, cardType, useCache,
                                            storeInCache);
    } catch (const std::exception& error) {
        throw flashcardError(error);
    }
}

AIServiceError AIService::flashcardError(const std::exception& error)
{
    // An error that is already in the service's own terms passes unchanged, so an invalidFlashcard
    // raised further down keeps its kind.
    if (const auto* aiError = dynamic_cast<const AIServiceError*>(&error))
        return *aiError;
    if (const auto* transport = dynamic_cast<const HttpError*>(&error))
        return transportError(*transport);
    // A backend error counts as network trouble only if it has a transport kind. Without one it is
    // no AuthenticationError either and ends as the general 500 below.
    if (const auto* backend = dynamic_cast<const BackendError*>(&error); backend && backend->transportKind())
        return AIServiceError::networkError(backend->description());
    const auto* accountError = dynamic_cast<const AuthenticationError*>(&error);
    if (!accountError)
        return AIServiceError::apiError(500, describeError(error));
    switch (accountError->kind()) {
    case AuthenticationError::Kind::RateLimitExceeded: // described by its message alone
        return AIServiceError::rateLimitExceeded(accountError->description());
    case AuthenticationError::Kind::NotAuthenticated:
        return AIServiceError::missingAPIKey();
    case AuthenticationError::Kind::NetworkError:
        // Uses message() because description() would put "Network error: " in front of the text.
        return AIServiceError::apiError(500, accountError->message());
    case AuthenticationError::Kind::InvalidCredentials:
    case AuthenticationError::Kind::UserNotFound:
        break;
    }
    // These two kinds use the description, since their message can be empty, as it is for
    // userNotFound.
    return AIServiceError::apiError(500, accountError->description());
}

QCoro::Task<AIService::Flashcard> AIService::requestFlashcard(Context context, QString text, QString systemPrompt,
                                                              QString userPrompt, std::optional<QString> deckName,
                                                              QString cardType, bool useCache, bool storeInCache)
{
    const QString key = FlashcardResponseCache::key(text, deckName, cardType);
    if (useCache) {
        // A hit returns before the session is fetched and before anything is tracked, so it does
        // not count as an AI request in the analytics.
        if (const auto cached = context.cache->lookup(key)) {
            logLine(QStringLiteral("⚡️ [Cache] Using cached flashcard (saved ~1-2 seconds)"));
            co_return Flashcard{cached->question, cached->answer};
        }
    }

    // Two clocks: total runs on to the end, while step is restarted at each stage, so a log line
    // shows that stage alone. step starts after the cache refresh, which keeps the refresh out of
    // the session time.
    QElapsedTimer total;
    total.start();
    co_await refreshProfileCacheWhenStale(context.account);

    QElapsedTimer step;
    step.start();
    // The refresh above was a wait; without this check client() would be called on an account that
    // has gone.
    if (!context.account)
        throw AIServiceError::missingAPIKey();
    const BackendSession session = co_await context.account->client().session();
    logLine(QStringLiteral("⏱️ [Perf] Session retrieval: %1ms").arg(step.restart()));
    if (!context.account)
        throw AIServiceError::missingAPIKey();

    // A missing deck name is sent as JSON null, so the payload has the same keys every time.
    const QJsonObject payload{
        {QStringLiteral("text"), text},
        {QStringLiteral("deckName"), deckName ? QJsonValue(*deckName) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("cardType"), cardType},
        {QStringLiteral("customSystemPrompt"), systemPrompt},
        {QStringLiteral("customUserPrompt"), userPrompt},
        {QStringLiteral("useCustomPrompts"), true},
    };
    const EdgeRequest edge = makeEdgeFunctionRequest(context.account->client().projectUrl(),
                                                     context.account->client().anonKey(), QStringLiteral("flashcard"),
                                                     payload, session.accessToken);
    logLine(QStringLiteral("⏱️ [Perf] Request preparation: %1ms").arg(step.restart()));

    const HttpAnswer answer = co_await post(context, edge);
    logLine(QStringLiteral("⏱️ [Perf] Network time: %1ms").arg(step.restart()));

    const AnalyticsService analytics = context.analytics;
    // The callback is called, if at all, before readEdgeFunctionReply returns, so capturing the
    // local analytics by reference is enough. It runs for a status other than 200; an undecodable
    // 200 reply throws without it.
    const Reply read = readEdgeFunctionReply(
        answer,
        [&analytics, cardType](int statusCode, const AIServiceError& raised) {
            const auto failure = AnalyticsService::failureForStatus(statusCode, raised);
            analytics.trackAIRequestFailed(cardType, failure.errorType, failure.errorMessage);
        },
        flashcardTimingKeys);

    const Flashcard card = parseFlashcardResponse(read.text);
    logLine(QStringLiteral("⏱️ [Perf] Parse: %1ms").arg(step.restart()));
    // Covers everything from the profile cache check to the parsed card, not the network alone.
    const qint64 responseTimeMs = total.elapsed();
    // Tracked before the question is checked: the backend did answer, so an unusable reply still
    // counts as a completed request.
    context.analytics.trackAIRequestCompleted(QStringLiteral("flashcard"), cardType, responseTimeMs, read.usage,
                                              AnalyticsService::FlashcardDetails{deckName, graphemes::count(text)});
    // A reply without a question is no draft: nothing is cached and the user
    // is told instead of getting an empty card.
    if (card.question.isEmpty()) {
        logLine(QStringLiteral("❌ Flashcard parsing failed - no question in response"));
        throw AIServiceError::invalidFlashcard(QStringLiteral("flashcard"));
    }
    // Only the question is required, so a card with an empty answer is stored and returned too.
    if (storeInCache)
        context.cache->store(key, card.question, card.answer);
    logLine(QStringLiteral("⏱️ [Perf] Total: %1ms").arg(total.elapsed()));
    co_return card;
}

// The common path of the language card, base form and grouping requests. It returns the reply's
// text unparsed and uses no response cache; the profile cache refresh, session and account checks
// follow the same order as in requestFlashcard.
QCoro::Task<QString> AIService::callEdgeFunction(Context context, QString requestType, QJsonObject payload)
{
    QElapsedTimer start;
    start.start();
    co_await refreshProfileCacheWhenStale(context.account);
    if (!context.account)
        throw AIServiceError::missingAPIKey();
    const BackendSession session = co_await context.account->client().session();
    if (!context.account)
        throw AIServiceError::missingAPIKey();
    const EdgeRequest edge = makeEdgeFunctionRequest(context.account->client().projectUrl(),
                                                     context.account->client().anonKey(), requestType, payload,
                                                     session.accessToken);

    QElapsedTimer network;
    network.start();
    const HttpAnswer answer = co_await post(context, edge);
    // Counted from before the cache refresh, while the network clock starts just before the post.
    // With 1200 ms in all and 900 ms of network, about 300 ms went to the cache, the session and
    // the request.
    const qint64 responseTimeMs = start.elapsed();
    logLine(QStringLiteral("⏱️ [Perf] %1 response time: %2ms (network: %3ms)")
                .arg(requestType)
                .arg(responseTimeMs)
                .arg(network.elapsed()));

    // No failure callback is given, so a status other than 200 throws without being tracked.
    const Reply read = readEdgeFunctionReply(answer, {}, genericTimingKeys);
    // Only "lang_card" is tracked as vocabulary; "base_form" and "validate_grouping" both go under
    // grammar.
    const bool vocabulary = requestType == QLatin1String("lang_card");
    context.analytics.trackAIRequestCompleted(vocabulary ? QStringLiteral("vocabulary") : QStringLiteral("grammar"),
                                              vocabulary ? QStringLiteral("Vocabulary") : QStringLiteral("Grammar"),
                                              responseTimeMs, read.usage);
    co_return read.text;
}

QCoro::Task<AIService::LangCard> AIService::generateLangCard(QString word, QString languageCode)
{
    const Context requestContext = context();
    co_await ensureSignedIn(requestContext.account);
    const QString sent = checkedWord(word);
    // Used twice: the backend is told which notation to write, and the error below names it, for
    // "zh" as "base form, Pinyin, and translation".
    const QString format = phoneticFormat(languageCode);
    const QJsonObject payload{
        {QStringLiteral("word"), sent},
        {QStringLiteral("languageCode"), languageCode},
        {QStringLiteral("languageName"), languageName(languageCode)},
        {QStringLiteral("phoneticFormat"), format},
    };
    const QString reply = co_await callEdgeFunction(requestContext, QStringLiteral("lang_card"), payload);
    const LangCard card = parseLangCardResponse(reply);
    // The parser leaves a field empty when the reply lacks it; one empty field is enough to reject
    // the card.
    if (card.baseForm.isEmpty() || card.transcription.isEmpty() || card.translation.isEmpty()) {
        logLine(QStringLiteral("❌ Lang card parsing failed - missing required fields"));
        logLine(QStringLiteral("   Response: ") + reply);
        throw AIServiceError::invalidFlashcard(QStringLiteral("base form, ") + format + QStringLiteral(", and translation"));
    }
    co_return card;
}

QCoro::Task<QString> AIService::extractBaseForm(QString word, QString languageCode)
{
    const Context requestContext = context();
    co_await ensureSignedIn(requestContext.account);
    const QString sent = checkedWord(word);
    const QJsonObject payload{
        {QStringLiteral("word"), sent},
        {QStringLiteral("languageCode"), languageCode},
        {QStringLiteral("languageName"), languageName(languageCode)},
    };
    const QString reply = co_await callEdgeFunction(requestContext, QStringLiteral("base_form"), payload);
    // The whole reply is taken as the base form, with no label expected; only the white space
    // around it goes.
    const QString baseForm = reply.trimmed();
    if (baseForm.isEmpty()) {
        logLine(QStringLiteral("❌ Base form extraction failed"));
        logLine(QStringLiteral("   Response: ") + reply);
        throw AIServiceError::invalidFlashcard(QStringLiteral("base form"));
    }
    co_return baseForm;
}

QCoro::Task<bool> AIService::validateGrouping(QString label1, QString label2)
{
    const Context requestContext = context();
    co_await ensureSignedIn(requestContext.account);
    const QJsonObject payload{{QStringLiteral("label1"), label1}, {QStringLiteral("label2"), label2}};
    const QString reply = co_await callEdgeFunction(requestContext, QStringLiteral("validate_grouping"), payload);
    // The decision rests on GroupingAnswer alone; a failed request throws before this line and is
    // not turned into a no.
    const bool yes = GroupingAnswer::isYes(reply);
    logLine(QStringLiteral("   🤖 AI grouping decision for '") + label1 + QStringLiteral("' + '") + label2
            + QStringLiteral("': ") + (yes ? QStringLiteral("YES") : QStringLiteral("NO")));
    co_return yes;
}

AIService::Flashcard AIService::parseFlashcardResponse(const QString& reply)
{
    // Remembers which part unlabelled lines belong to. "Sure!", "QUESTION: What is 2+2?", "ANSWER:
    // 4", "Easy." gives the question "What is 2+2?" and the answer "4" with "Easy." on a second
    // line; "Sure!" comes before any label and is ignored.
    enum class Section { none, question, answer };
    Section open = Section::none;
    QString question;
    QString answer;
    const QString questionLabel = QStringLiteral("QUESTION:");
    const QString answerLabel = QStringLiteral("ANSWER:");

    for (const QString& rawLine : reply.split(QLatin1Char('\n'))) {
        const QString line = trimSpaces(rawLine);
        if (line.startsWith(questionLabel)) {
            // Assigned, not appended: a repeated label starts its part afresh and the later text
            // wins.
            question = removeAll(line, questionLabel).trimmed();
            open = Section::question;
        } else if (line.startsWith(answerLabel)) {
            answer = removeAll(line, answerLabel).trimmed();
            open = Section::answer;
        } else if (!line.isEmpty() && open != Section::none) {
            // Blank lines never get here, so paragraphs end up separated by a single line break.
            QString& target = open == Section::question ? question : answer;
            target += QLatin1Char('\n') + line;
        }
    }
    // A label alone on its line leaves a part that begins with a line break; trimming removes it.
    return {question.trimmed(), answer.trimmed()};
}

AIService::LangCard AIService::parseLangCardResponse(const QString& reply)
{
    // Understands two layouts: a labelled line for each field, or everything behind "BASE:" on one
    // line. Fields that are not found stay empty, and the caller decides whether that is
    // acceptable.
    LangCard card;
    const QString baseLabel = QStringLiteral("BASE:");
    const QString translationLabel = QStringLiteral("TRANSLATION:");
    const QString translationMarker = QStringLiteral(", TRANSLATION:");

    for (const QString& rawLine : reply.split(QLatin1Char('\n'))) {
        const QString line = trimSpaces(rawLine);
        // Lets the phonetic labels match in any case, while "BASE:" and "TRANSLATION:" at the
        // start of a line must be in capitals.
        const QString lower = line.toLower();
        if (line.startsWith(baseLabel)) {
            const QString base = trimSpaces(removeAll(line, baseLabel));
            const QString baseLower = base.toLower();
            const bool pinyin = baseLower.contains(QLatin1String(", pinyin:"));
            if (pinyin || baseLower.contains(QLatin1String(", ipa:"))) {
                const QString marker = pinyin ? QStringLiteral(", PINYIN:") : QStringLiteral(", IPA:");
                // Searched in base and not in its lower-case copy, because lowering can change a
                // text's length and shift the positions. In "Haus, IPA: haʊs, TRANSLATION: house"
                // the marker starts at 4 and ends at 10, and the translation marker starts at 15,
                // so the five characters from 10 hold the transcription.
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
                // Without a phonetic marker on the line, all of it is the base form and the other
                // fields come from lines of their own.
                card.baseForm = base;
            }
        } else if (lower.startsWith(QLatin1String("ipa:")) || lower.startsWith(QLatin1String("pinyin:"))) {
            // Cut at the first colon only, so further colons in the transcription stay: "IPA: a:b"
            // gives "a:b".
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

AIServiceError AIService::errorForStatus(int statusCode, const QByteArray& body)
{
    // For the grouped statuses and 429 the body's own error text is used when it can be decoded,
    // else a fixed one. 401 gives the same error as being signed out. Any other status, 418 for
    // example, ignores the body.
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
    // Only the exact code "zh" selects Pinyin.
    return languageCode == QLatin1String("zh") ? QStringLiteral("Pinyin") : QStringLiteral("IPA");
}

namespace {
// Settings every request of the AI session carries; Qt has no per-session
// configuration for them.
void applySessionSettings(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::HttpPipeliningAllowedAttribute, true);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, true);
    // edgeFunctionUrl also admits plain http, which has no TLS to set up. For https, versions
    // below TLS 1.2 are refused.
    if (request.url().scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setProtocol(QSsl::TlsV1_2OrLater);
        request.setSslConfiguration(tls);
    }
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
    // Invalid JSON gives a null document, which is no object either, so a broken body ends with
    // the log line below and the real decoding reports the error.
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
    // If "performance" is missing this is an empty object, and each key is logged as "N/A".
    const QJsonObject performance = metadata.toObject().value(QStringLiteral("performance")).toObject();
    for (const QString& key : timingKeys)
        logLine(QStringLiteral("⏱️ [Edge Perf] ") + key + QStringLiteral(": ") + timingText(performance, key));
}
} // namespace

std::optional<QUrl> AIService::edgeFunctionUrl(const QUrl& projectUrl)
{
    // The function's path is appended as text, so a path in the project URL is kept. Strict mode
    // rejects a malformed address instead of repairing it; the checks below also turn away a
    // missing host and other schemes.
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
        logLine(texts::logWarmUpInvalidUrl);
        co_return;
    }
    // Carries neither token nor key, but the same session settings as the real requests, so that
    // the connection it opens suits them.
    QNetworkRequest request(*url);
    applySessionSettings(request);
    HttpOptions options;
    options.timeoutMs = warmUpTimeoutMs;
    // Only the status of the answer is used, so the body is limited to 65536 bytes.
    options.maxBytes = 64 * 1024;

    logLine(texts::logWarmUpConnecting);
    QElapsedTimer elapsed;
    elapsed.start();
    // A guarded copy in the coroutine, so the client can be checked without going back to the
    // service.
    const QPointer<HttpClient> http = m_http;
    if (!http)
        co_return;
    try {
        // Any status the server answers with counts as success, since an answer shows that the
        // connection stands. An HttpError is only logged and does not reach the caller.
        const HttpAnswer answer = co_await http->send(QByteArrayLiteral("OPTIONS"), request, QByteArray(), options);
        logLine(QStringLiteral("✅ [Warm-up] Connection established in %1ms (status: %2)")
                    .arg(elapsed.elapsed())
                    .arg(answer.status));
    } catch (const HttpError& error) {
        logLine(QStringLiteral("⚠️ [Warm-up] Connection warm-up failed (non-critical): ") + error.description());
    }
}

AIService::EdgeRequest AIService::makeEdgeFunctionRequest(const QUrl& projectUrl, const QString& anonKey,
                                                          const QString& requestType, const QJsonObject& payload,
                                                          const QString& accessToken)
{
    // All request types go to the same URL and are told apart by this envelope, for example
    // {"requestType":"base_form","payload":{...}}.
    const QJsonObject envelope{{QStringLiteral("requestType"), requestType}, {QStringLiteral("payload"), payload}};
    const QByteArray body = QJsonDocument(envelope).toJson(QJsonDocument::Compact);
    const auto url = edgeFunctionUrl(projectUrl);
    if (!url)
        throw AIServiceError::invalidURL();
    QNetworkRequest request(*url);
    applySessionSettings(request);
    // The access token identifies the user and the anon key the project; both go along with each
    // request.
    request.setRawHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("apikey", anonKey.toUtf8());
    return {request, body};
}

AIService::Reply AIService::readEdgeFunctionReply(const HttpAnswer& answer, const FailureReport& failureReport,
                                                  const QStringList& timingKeys)
{
    const QByteArray& body = answer.body;
    const int statusCode = answer.status;
    // Only 200 passes: a 204, too, is reported and thrown, with the text "Unexpected response".
    if (statusCode != 200) {
        const AIServiceError error = errorForStatus(statusCode, body);
        if (failureReport)
            failureReport(statusCode, error);
        throw error;
    }

    // Runs before decoding, so the log describes the body even when the next step throws.
    logReplyDiagnostics(body, timingKeys);

    const OpenRouterResponse decoded = OpenRouterResponse::fromJson(body);
    // first() must not be called on an empty list, so a reply without choices is turned away here.
    if (decoded.choices.isEmpty())
        throw AIServiceError::invalidResponse();
    // Only the first choice is used, cut to the same limit as the input; the usage goes along for
    // tracking.
    return {bounded(decoded.choices.first().message.content, QStringLiteral("Response content")), decoded.usage};
}

} // namespace cardora
