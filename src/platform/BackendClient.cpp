#include "platform/BackendClient.h"

#include "base/DetachedTask.h"
#include "base/Json.h"
#include "base/Log.h"
#include "platform/BackendErrorBody.h"
#include "platform/SecretStore.h"

#include <QCoroSignal>
#include <QJsonDocument>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <limits>

namespace cardora {

namespace {
// A token this close to its end is refreshed before it is handed out
// (less for tokens that live shorter than twice this).
constexpr qint64 handOutMarginMs = 10'000;
// The automatic refresh runs this long before the end (or with a quarter of
// the lifetime left, for short-lived tokens).
constexpr qint64 automaticAheadMs = 60'000;
// After a refresh that got no answer, try again this much later.
constexpr int refreshRetryMs = 15'000;
constexpr int requestTimeoutMs = 60'000;

QString stringOrEmpty(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

BackendError notSignedIn()
{
    return BackendError(QStringLiteral("Not signed in"));
}

BackendError cancelled()
{
    return BackendError(QStringLiteral("The request was cancelled"));
}

BackendError unreadable(int status)
{
    return BackendError(QStringLiteral("The backend's answer could not be read"), status);
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

// ---- records --------------------------------------------------------------

std::optional<BackendUser> BackendUser::fromJson(const QJsonObject& object)
{
    const auto id = json::parseUuid(object.value(QStringLiteral("id")));
    if (!id)
        return std::nullopt;
    BackendUser user;
    user.id = *id;
    const QJsonValue email = object.value(QStringLiteral("email"));
    if (email.isString())
        user.email = email.toString();
    user.json = object;
    return user;
}

std::optional<BackendSession> BackendSession::fromJson(const QJsonObject& object, const QDateTime& now)
{
    BackendSession session;
    session.accessToken = stringOrEmpty(object, "access_token");
    session.refreshToken = stringOrEmpty(object, "refresh_token");
    if (session.accessToken.isEmpty() || session.refreshToken.isEmpty())
        return std::nullopt;
    session.tokenType = stringOrEmpty(object, "token_type");
    if (session.tokenType.isEmpty())
        session.tokenType = QStringLiteral("bearer");
    session.expiresIn = std::clamp<qint64>(json::int64(object.value(QStringLiteral("expires_in"))).value_or(0), 0,
                                           maxLifetimeSeconds);
    const QJsonValue expiresAt = object.value(QStringLiteral("expires_at"));
    if (expiresAt.isDouble()) {
        // A moment outside any sane range (or not a number of seconds at
        // all) is read as already past: the session is refreshed, not trusted.
        const double seconds = expiresAt.toDouble();
        const double latest = double(now.toSecsSinceEpoch()) + double(maxLifetimeSeconds);
        session.expiresAt = std::isfinite(seconds) && seconds >= 0 && seconds <= latest
            ? QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000), Qt::UTC)
            : QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    } else {
        session.expiresAt = now.toUTC().addSecs(session.expiresIn);
    }
    const auto user = BackendUser::fromJson(object.value(QStringLiteral("user")).toObject());
    if (!user)
        return std::nullopt;
    session.user = *user;
    return session;
}

std::optional<BackendSession> BackendSession::fromAnswer(const QJsonObject& object, const QDateTime& now)
{
    auto session = fromJson(object, now);
    // expiresIn is bounded by fromJson, so the sum cannot overflow. Kept to
    // the millisecond: cut to whole seconds, a one-second token would count
    // as expiring the moment it arrives.
    if (session && session->expiresIn > 0)
        session->expiresAt = now.toUTC().addSecs(session->expiresIn);
    return session;
}

QJsonObject BackendSession::toJson() const
{
    return QJsonObject{
        {QStringLiteral("access_token"), accessToken},
        {QStringLiteral("token_type"), tokenType},
        {QStringLiteral("expires_in"), expiresIn},
        // Seconds, to the millisecond: a short-lived token read back keeps its end.
        {QStringLiteral("expires_at"), double(expiresAt.toMSecsSinceEpoch()) / 1000.0},
        {QStringLiteral("refresh_token"), refreshToken},
        {QStringLiteral("user"), user.json},
    };
}

bool BackendSession::expiresWithin(const QDateTime& now, qint64 marginMs) const
{
    return now.msecsTo(expiresAt) <= marginMs;
}

qint64 BackendSession::refreshMarginMs() const
{
    if (expiresIn <= 0)
        return handOutMarginMs;
    return std::min(handOutMarginMs, expiresIn * 1000 / 4);
}

qint64 BackendSession::refreshAheadMs() const
{
    if (expiresIn <= 0)
        return automaticAheadMs;
    return std::min(automaticAheadMs, expiresIn * 1000 / 4);
}

BackendError::BackendError(QString description, int httpStatus, QString errorCode)
    : PlatformError(std::move(description), httpStatus)
    , m_httpStatus(httpStatus)
    , m_errorCode(std::move(errorCode))
{
}

BackendError::BackendError(const HttpError& transport)
    : PlatformError(transport.description(), 0)
    , m_httpStatus(0)
    , m_transport(transport.kind())
{
}

QString BackendError::debugText() const
{
    QString text = QStringLiteral("BackendError(status: %1").arg(m_httpStatus);
    if (!m_errorCode.isEmpty())
        text += QStringLiteral(", code: ") + m_errorCode;
    return text + QStringLiteral(", message: \"") + description() + QStringLiteral("\")");
}

// ---- client ---------------------------------------------------------------

void LaterSignal::fire()
{
    // Once only: a second emission would reach awaiters already resumed.
    if (m_fired)
        return;
    m_fired = true;
    QTimer::singleShot(0, this, [this] {
        emit fired();
        deleteLater();
    });
}

BackendClient::BackendClient(QUrl projectUrl, QString anonKey, std::shared_ptr<SecretStore> secrets,
                             QObject* parent, QString storageKey)
    : BackendClient(std::move(projectUrl), std::move(anonKey), std::move(secrets), HttpClient::process(), parent,
                    std::move(storageKey))
{
}

BackendClient::BackendClient(QUrl projectUrl, QString anonKey, std::shared_ptr<SecretStore> secrets,
                             HttpClient& http, QObject* parent, QString storageKey)
    : QObject(parent)
    , m_projectUrl(std::move(projectUrl))
    , m_anonKey(std::move(anonKey))
    , m_secrets(std::move(secrets))
    , m_storageKey(std::move(storageKey))
    , m_http(&http)
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_knownGate = new LaterSignal;
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this,
            [this] { startDetached(refreshInBackground(), QStringLiteral("Session refresh")); });
    startDetached(loadStoredSession(), QStringLiteral("Reading the stored session"));
}

QCoro::Task<void> BackendClient::loadStoredSession()
{
    QPointer<BackendClient> self(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    const QString key = m_storageKey;
    const quint64 changesBefore = m_sessionChanges;
    std::optional<QByteArray> stored;
    if (secrets)
        stored = co_await secrets->read(key);
    if (!self)
        co_return;
    m_storedSessionKnown = true;
    std::optional<BackendSession> session;
    if (stored) {
        const auto object = json::parseObject(*stored);
        session = object ? BackendSession::fromJson(*object) : std::nullopt;
        if (!session && m_sessionChanges == changesBefore) {
            logLine(QStringLiteral("⚠️ The stored session could not be read; signing out"));
            secrets->remove(key);
        }
    }
    // A sign-in or sign-out meanwhile has said who is signed in.
    if (m_sessionChanges == changesBefore) {
        m_session = session;
        if (m_session) {
            // An expired session is refreshed right away, the others shortly
            // before they expire.
            if (m_session->expiresWithin(m_clock(), m_session->refreshMarginMs()))
                m_refreshTimer.start(0);
            else
                scheduleRefresh();
        }
        emit authStateChanged(AuthStateChange{AuthChangeEvent::InitialSession, m_session});
        if (!self)
            co_return;
    }
    openKnownGate();
}

void BackendClient::openKnownGate()
{
    if (m_knownGate)
        std::exchange(m_knownGate, nullptr)->fire();
}

QCoro::Task<void> BackendClient::storedSessionKnown()
{
    if (m_storedSessionKnown)
        co_return;
    QPointer<BackendClient> self(this);
    co_await qCoro(m_knownGate, &LaterSignal::fired);
    if (!self)
        throw cancelled();
}

QCoro::Task<bool> BackendClient::storedSessionKnownWithin(int ms)
{
    if (m_storedSessionKnown || !m_knownGate)
        co_return m_storedSessionKnown;
    QPointer<BackendClient> self(this);
    // A gate of its own, opened by the store's answer or by its own timer,
    // so that the wait never ends by the library's time-out.
    auto* wait = new LaterSignal;
    connect(m_knownGate, &LaterSignal::fired, wait, &LaterSignal::fire);
    QTimer::singleShot(ms, wait, &LaterSignal::fire);
    co_await qCoro(wait, &LaterSignal::fired);
    co_return self && m_storedSessionKnown;
}

QCoro::Task<void> BackendClient::sessionStored()
{
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    if (secrets)
        co_await secrets->writesSettled();
}

void BackendClient::setClock(Clock clock)
{
    m_clock = std::move(clock);
    scheduleRefresh();
}

BackendClient::~BackendClient()
{
    openKnownGate();
}

std::optional<BackendUser> BackendClient::currentUser() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

QMetaObject::Connection BackendClient::onAuthStateChange(QObject* context,
                                                         std::function<void(const AuthStateChange&)> handler)
{
    // Before the stored session is known, the first event is the one its
    // reading announces.
    if (m_storedSessionKnown)
        handler(AuthStateChange{AuthChangeEvent::InitialSession, m_session});
    return connect(this, &BackendClient::authStateChanged, context,
                   [handler = std::move(handler)](const AuthStateChange& change) { handler(change); });
}

QNetworkRequest BackendClient::makeRequest(const QString& path, const QString& query, const QString& bearer) const
{
    QUrl url = m_projectUrl;
    QString base = url.path();
    while (base.endsWith(u'/'))
        base.chop(1);
    url.setPath(base + path, QUrl::StrictMode);
    if (!query.isEmpty())
        url.setQuery(query, QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setRawHeader("apikey", m_anonKey.toUtf8());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
    return request;
}

QCoro::Task<BackendClient::Reply> BackendClient::send(Method method, QNetworkRequest request, QByteArray body)
{
    const QPointer<HttpClient> http = m_http;
    if (!http)
        throw cancelled();
    HttpOptions options;
    options.timeoutMs = requestTimeoutMs;
    // Every draft and recording waits on a session refresh: a reply that
    // trickles must not hold them for ever.
    options.totalTimeoutMs = m_exchangeTimeoutMs;
    // One co_await per statement: g++ 12 miscompiles a conditional holding two.
    const QByteArray verb = method == Method::Get ? QByteArrayLiteral("GET") : QByteArrayLiteral("POST");
    HttpAnswer reply;
    try {
        reply = co_await http->send(verb, request, body, options);
    } catch (const HttpError& error) {
        throw BackendError(error);
    }
    Reply answer;
    answer.status = reply.status;
    answer.body = reply.body;
    co_return answer;
}

BackendError BackendClient::errorFrom(const Reply& reply)
{
    return backendErrorFromBody(reply.status, reply.body);
}

void BackendClient::adoptSession(const BackendSession& session, AuthChangeEvent event)
{
    ++m_sessionChanges;
    m_session = session;
    if (m_secrets)
        m_secrets->write(m_storageKey, compact(session.toJson()));
    scheduleRefresh();
    emit authStateChanged(AuthStateChange{event, m_session});
}

void BackendClient::dropSession()
{
    ++m_sessionChanges;
    m_refreshTimer.stop();
    const bool had = m_session.has_value();
    m_session.reset();
    if (m_secrets)
        m_secrets->remove(m_storageKey);
    if (had)
        emit authStateChanged(AuthStateChange{AuthChangeEvent::SignedOut, std::nullopt});
}

void BackendClient::scheduleRefresh()
{
    if (!m_session) {
        m_refreshTimer.stop();
        return;
    }
    const qint64 remaining = m_clock().msecsTo(m_session->expiresAt);
    const qint64 delay = std::max<qint64>(remaining - m_session->refreshAheadMs(), 0);
    m_refreshTimer.start(int(std::min<qint64>(delay, std::numeric_limits<int>::max())));
}

QCoro::Task<void> BackendClient::refreshInBackground()
{
    // A refresh that fails is retried or ends the session (refreshSession
    // decides); here it is only told. Anything else reaches startDetached.
    QPointer<BackendClient> self(this);
    // A timer can fire early by the clock tokens are judged by (a clock
    // set back, a suspended machine): a token not yet due is left alone,
    // so each token is refreshed once.
    if (!m_session || m_refreshing)
        co_return;
    if (!m_session->expiresWithin(m_clock(), m_session->refreshAheadMs())) {
        scheduleRefresh();
        co_return;
    }
    try {
        co_await refreshSession();
    } catch (const BackendError& error) {
        if (self)
            logLine(QStringLiteral("⚠️ Session refresh failed: ") + error.description());
    }
}

QCoro::Task<BackendSession> BackendClient::session()
{
    if (!m_storedSessionKnown)
        co_await storedSessionKnown();
    if (!m_session)
        throw notSignedIn();
    // Returned as a copy: QCoro's co_return moves from a non-const lvalue.
    if (!m_session->expiresWithin(m_clock(), m_session->refreshMarginMs()))
        co_return BackendSession(*m_session);
    co_return co_await refreshSession();
}

QCoro::Task<BackendClient::RefreshOutcome> BackendClient::requestRefresh(QString refreshToken, Clock clock)
{
    // Never throws: the caller settles success and failure in one place,
    // waking up the other callers waiting for this refresh either way.
    RefreshOutcome outcome;
    const QNetworkRequest request = makeRequest(QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=refresh_token"));
    const QByteArray body = compact(QJsonObject{{QStringLiteral("refresh_token"), refreshToken}});
    try {
        const Reply answer = co_await send(Method::Post, request, body);
        if (answer.status == 200) {
            outcome.session = BackendSession::fromAnswer(json::parseObject(answer.body).value_or(QJsonObject()), clock());
            if (!outcome.session)
                outcome.failure = unreadable(answer.status);
        } else {
            outcome.failure = errorFrom(answer);
        }
    } catch (const BackendError& error) {
        outcome.failure = error;
    }
    co_return outcome;
}

QCoro::Task<BackendSession> BackendClient::refreshSession()
{
    QPointer<BackendClient> self(this);
    if (!m_storedSessionKnown)
        co_await storedSessionKnown();
    if (m_refreshing) {
        co_await qCoro(this, &BackendClient::refreshFinished);
        if (!self)
            throw cancelled();
        if (m_lastRefreshError)
            throw *m_lastRefreshError;
        if (!m_session)
            throw notSignedIn();
        co_return BackendSession(*m_session);
    }
    if (!m_session)
        throw notSignedIn();

    m_refreshing = true;
    m_lastRefreshError.reset();
    m_refreshTimer.stop();
    const QString usedToken = m_session->refreshToken;
    const RefreshOutcome outcome = co_await requestRefresh(usedToken, m_clock);
    const std::optional<BackendSession>& fresh = outcome.session;
    const std::optional<BackendError>& failure = outcome.failure;
    if (!self)
        throw cancelled();
    m_refreshing = false;

    // A session replaced meanwhile (signed out, signed in again) is not ours to touch.
    const bool sameSession = m_session && m_session->refreshToken == usedToken;
    if (fresh && sameSession) {
        adoptSession(*fresh, AuthChangeEvent::TokenRefreshed);
    } else if (failure && sameSession) {
        const int status = failure->httpStatus();
        if (status >= 400 && status < 500 && status != 408 && status != 429) {
            // The refresh token was refused: this session is over.
            dropSession();
        } else if (failure->transportKind() == HttpError::Kind::tooLarge) {
            // The same answer would come again: no automatic retry. The
            // next caller that needs a token asks once more.
        } else {
            m_refreshTimer.start(refreshRetryMs);
        }
    }
    m_lastRefreshError = failure;
    emit refreshFinished();
    if (!self)
        throw cancelled();
    if (failure)
        throw *failure;
    if (!m_session)
        throw notSignedIn();
    co_return BackendSession(*m_session);
}

QCoro::Task<SignUpResult> BackendClient::signUp(QString email, QString password)
{
    QPointer<BackendClient> self(this);
    const QNetworkRequest request = makeRequest(QStringLiteral("/auth/v1/signup"));
    const QByteArray body = compact(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    const Reply reply = co_await send(Method::Post, request, body);
    if (!self)
        throw cancelled();
    if (reply.status < 200 || reply.status >= 300)
        throw errorFrom(reply);
    const auto object = json::parseObject(reply.body);
    if (!object)
        throw unreadable(reply.status);
    SignUpResult result;
    if (object->contains(QStringLiteral("access_token"))) {
        result.session = BackendSession::fromAnswer(*object, m_clock());
        if (!result.session)
            throw unreadable(reply.status);
        result.user = result.session->user;
        adoptSession(*result.session, AuthChangeEvent::SignedIn);
    } else {
        // Only a user: the address must be confirmed before signing in.
        result.user = BackendUser::fromJson(object->contains(QStringLiteral("user"))
                                                ? object->value(QStringLiteral("user")).toObject()
                                                : *object);
    }
    co_return result;
}

QCoro::Task<BackendSession> BackendClient::signIn(QString email, QString password)
{
    QPointer<BackendClient> self(this);
    const QNetworkRequest request = makeRequest(QStringLiteral("/auth/v1/token"), QStringLiteral("grant_type=password"));
    const QByteArray body = compact(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}});
    const Reply reply = co_await send(Method::Post, request, body);
    if (!self)
        throw cancelled();
    if (reply.status != 200)
        throw errorFrom(reply);
    const auto session = BackendSession::fromAnswer(json::parseObject(reply.body).value_or(QJsonObject()), m_clock());
    if (!session)
        throw unreadable(reply.status);
    adoptSession(*session, AuthChangeEvent::SignedIn);
    co_return *session;
}

QCoro::Task<void> BackendClient::signOut()
{
    QPointer<BackendClient> self(this);
    if (!m_storedSessionKnown)
        co_await storedSessionKnown();
    if (!m_session)
        co_return;
    QString token;
    try {
        token = (co_await session()).accessToken;
    } catch (const BackendError&) {
        // A refused refresh has already ended the session; any other failure
        // leaves the user signed in, and a sign-out without a token would
        // only be refused.
        if (self && m_session)
            throw;
    }
    if (!self)
        throw cancelled();
    if (!m_session)
        co_return;
    const QNetworkRequest request = makeRequest(QStringLiteral("/auth/v1/logout"), QStringLiteral("scope=global"), token);
    const Reply reply = co_await send(Method::Post, request, QByteArray());
    if (!self)
        throw cancelled();
    const bool gone = reply.status == 401 || reply.status == 403 || reply.status == 404;
    if ((reply.status >= 200 && reply.status < 300) || gone) {
        dropSession();
        co_return;
    }
    throw errorFrom(reply);
}

QCoro::Task<void> BackendClient::resetPasswordForEmail(QString email)
{
    const QNetworkRequest request = makeRequest(QStringLiteral("/auth/v1/recover"));
    const QByteArray body = compact(QJsonObject{{QStringLiteral("email"), email}});
    const Reply reply = co_await send(Method::Post, request, body);
    if (reply.status < 200 || reply.status >= 300)
        throw errorFrom(reply);
}

QCoro::Task<QJsonObject> BackendClient::fetchSingleRow(QString table, QString column, QString value)
{
    QPointer<BackendClient> self(this);
    if (!m_storedSessionKnown)
        co_await storedSessionKnown();
    QString token;
    if (m_session)
        token = (co_await session()).accessToken;
    if (!self)
        throw cancelled();
    const auto encode = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    QNetworkRequest request = makeRequest(QStringLiteral("/rest/v1/") + encode(table),
                                          encode(column) + QStringLiteral("=eq.") + encode(value) + QStringLiteral("&select=*"),
                                          token);
    request.setRawHeader("Accept", "application/vnd.pgrst.object+json");
    const Reply reply = co_await send(Method::Get, request, QByteArray());
    if (reply.status != 200)
        throw errorFrom(reply);
    const auto object = json::parseObject(reply.body);
    if (!object)
        throw unreadable(reply.status);
    co_return *object;
}

} // namespace cardora
