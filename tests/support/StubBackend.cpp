/*
 * Plays the app's backend over HTTP: accounts and sessions, one profile row per user, and
 * functions whose replies a test scripts. Requests enter through handle(), which checks the API
 * key and then routes by path. Sessions tie the parts together: issueSession() records an access
 * and a refresh token, bearerUser() turns an access token back into its user for the other
 * endpoints, and refreshing, signing out or expiring changes those same records. Expiry is
 * measured against now(). Function replies are taken from a queue first, then from the test's
 * handler.
 */
#include "StubBackend.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>

namespace cardora::test {

namespace {
const QString functionPrefix = QStringLiteral("/functions/v1/");

// The backend writes timestamps with microseconds and an offset.
QString backendTimestamp(const QDateTime& date)
{
    // The quoted part is literal text: the milliseconds are real, the last three digits always
    // 123, so 10:20:30.456 ends as 10:20:30.456123+00:00. Converting to UTC first is what makes
    // the fixed offset true.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz'123+00:00'"));
}

QString lower(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces);
}

QString newToken(const char* prefix)
{
    // The prefix tells an access token from a refresh token at a glance; the random id, 32 hex
    // digits, keeps each one distinct.
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128);
}
} // namespace

StubBackend::StubBackend(QObject* parent)
    : QObject(parent)
{
    m_server.setHandler([this](const StubRequest& request) { return handle(request); });
}

void StubBackend::goOffline()
{
    // Closing the listeners only turns away new connections. Those already open would still be
    // served, so their sockets, which are children of the listener that accepted them, are cut off
    // as well.
    m_server.stopListening();
    for (QTcpServer* listener : m_server.servers())
        for (QTcpSocket* socket : listener->findChildren<QTcpSocket*>())
            socket->abort();
}

// Adds the account without signing it in and without checking whether the email is taken; lookups
// by email find the first user who has it.
QUuid StubBackend::addUser(const QString& email, const QString& password, bool withProfile)
{
    User user;
    user.id = QUuid::createUuid();
    user.email = email;
    user.password = password;
    user.createdAt = backendTimestamp(QDateTime::currentDateTimeUtc());
    m_users.append(user);
    // Without a profile the user can still sign in, but a request for the row finds nothing.
    if (withProfile) {
        m_profiles.insert(user.id, QJsonObject{
                                       {QStringLiteral("id"), lower(user.id)},
                                       {QStringLiteral("email"), email},
                                       {QStringLiteral("created_at"), user.createdAt},
                                       {QStringLiteral("updated_at"), user.createdAt},
                                       {QStringLiteral("full_name"), QJsonValue::Null},
                                   });
    }
    return user.id;
}

void StubBackend::setProfileRow(const QUuid& userId, const QJsonObject& row)
{
    // The row is stored and later served just as given, with no check of its keys or of the user,
    // so a test can serve an incomplete one.
    m_profiles.insert(userId, row);
}

void StubBackend::removeProfile(const QUuid& userId)
{
    // Only the row goes; the account and its tokens stay valid.
    m_profiles.remove(userId);
}

void StubBackend::confirmEmail(const QString& email)
{
    // An unknown email changes nothing.
    if (User* user = findUser(email))
        user->confirmed = true;
}

std::optional<QUuid> StubBackend::userId(const QString& email) const
{
    for (const User& user : m_users)
        if (user.email == email)
            return user.id;
    return std::nullopt;
}

// The pointer leads into m_users and may dangle once a user is added, so look the user up again
// after addUser(). Emails are compared exactly, case included; null means there is no such user.
StubBackend::User* StubBackend::findUser(const QString& email)
{
    for (User& user : m_users)
        if (user.email == email)
            return &user;
    return nullptr;
}

const StubBackend::User* StubBackend::findUser(const QUuid& id) const
{
    for (const User& user : m_users)
        if (user.id == id)
            return &user;
    return nullptr;
}

QJsonObject StubBackend::userJson(const User& user) const
{
    return QJsonObject{
        {QStringLiteral("id"), lower(user.id)},
        {QStringLiteral("aud"), QStringLiteral("authenticated")},
        {QStringLiteral("role"), QStringLiteral("authenticated")},
        {QStringLiteral("email"), user.email},
        {QStringLiteral("email_confirmed_at"), user.confirmed ? QJsonValue(user.createdAt) : QJsonValue::Null},
        {QStringLiteral("created_at"), user.createdAt},
        {QStringLiteral("updated_at"), user.createdAt},
        {QStringLiteral("app_metadata"), QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")}}},
        {QStringLiteral("user_metadata"), QJsonObject()},
    };
}

// Signs the user in: makes both tokens, records them and returns the answer the app would get. The
// user must exist. Earlier sessions of the same user are left alone, so several can be live side
// by side.
QJsonObject StubBackend::issueSession(const QUuid& userId, std::optional<qint64> lifetimeSeconds)
{
    const User* user = findUser(userId);
    Q_ASSERT(user);
    // A lifetime given by the caller wins over the stub's general one. With 0 the token expires at
    // the very moment it is issued, and the checks, which want an expiry later than now(), refuse
    // it from the start.
    const qint64 lifetime = lifetimeSeconds.value_or(m_tokenLifetime);
    const QDateTime expiresAt = now().addSecs(lifetime);
    const QString access = newToken("at-");
    const QString refresh = newToken("rt-");
    m_accessTokens.insert(access, {userId, expiresAt});
    m_refreshTokens.insert(refresh, userId);
    return QJsonObject{
        {QStringLiteral("access_token"), access},
        {QStringLiteral("token_type"), QStringLiteral("bearer")},
        {QStringLiteral("expires_in"), lifetime},
        {QStringLiteral("expires_at"), expiresAt.toSecsSinceEpoch()},
        {QStringLiteral("refresh_token"), refresh},
        {QStringLiteral("user"), userJson(*user)},
    };
}

void StubBackend::expireAccessTokens()
{
    // The tokens are dated one second back but kept, so that bearerUser() reports them as expired
    // rather than unknown. Refresh tokens are not touched and can still bring a new session.
    const QDateTime past = now().addSecs(-1);
    for (auto& token : m_accessTokens)
        token.expiresAt = past;
}

bool StubBackend::isValidAccessToken(const QString& token) const
{
    const auto it = m_accessTokens.constFind(token);
    return it != m_accessTokens.constEnd() && it->expiresAt > now();
}

// Gives the user behind the request's access token, or nothing when the header is missing or of
// another form, or the token is unknown or expired. Only the last case sets *expired, and nothing
// here resets it, so the caller must start it at false.
std::optional<QUuid> StubBackend::bearerUser(const StubRequest& request, bool* expired) const
{
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer "))
        return std::nullopt;
    // Skips the seven characters of "Bearer ", its space included.
    const QString token = QString::fromUtf8(header.mid(7));
    const auto it = m_accessTokens.constFind(token);
    if (it == m_accessTokens.constEnd())
        return std::nullopt;
    // A token expiring exactly now counts as expired, in agreement with isValidAccessToken().
    if (it->expiresAt <= now()) {
        if (expired)
            *expired = true;
        return std::nullopt;
    }
    return it->user;
}

StubResponse StubBackend::authError(int status, const QString& code, const QString& message) const
{
    // The HTTP status is repeated as a number under "code"; the text that names the error is under
    // "error_code".
    return StubResponse::json(QJsonObject{{QStringLiteral("code"), status},
                                          {QStringLiteral("error_code"), code},
                                          {QStringLiteral("msg"), message}},
                              status);
}

std::optional<StubResponse> StubBackend::handle(const StubRequest& request)
{
    // The key comes before all routing, so a request without it gets 401 even for a path that is
    // not served. A missing key and a wrong one have different messages.
    const QByteArray key = request.header("apikey");
    if (key.isEmpty())
        return StubResponse::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("No API key found in request")}}, 401);
    if (QString::fromUtf8(key) != m_anonKey)
        return StubResponse::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Invalid API key")}}, 401);

    if (request.path.startsWith(QStringLiteral("/auth/v1/")))
        return handleAuth(request);
    if (request.path == QStringLiteral("/rest/v1/profiles"))
        return handleProfiles(request);
    // All that follows the prefix is the function's name, and replies are queued under that same
    // name.
    if (request.path.startsWith(functionPrefix) && request.method == "POST")
        return handleFunction(request.path.mid(functionPrefix.size()), request);
    if (request.path.startsWith(functionPrefix) && request.method == "OPTIONS")
        return StubResponse::text("ok");
    return std::nullopt;
}

std::optional<StubResponse> StubBackend::handleAuth(const StubRequest& request)
{
    const QString endpoint = request.path.mid(QStringLiteral("/auth/v1/").size());
    const QJsonObject body = request.json();

    if (endpoint == QLatin1String("signup") && request.method == "POST") {
        const QString email = body.value(QStringLiteral("email")).toString();
        const QString password = body.value(QStringLiteral("password")).toString();
        // The checks run in order, email form, password length, email already taken, and the first
        // that fails decides the answer.
        if (!email.contains(u'@'))
            return authError(400, QStringLiteral("validation_failed"),
                             QStringLiteral("Unable to validate email address: invalid format"));
        // Six characters are enough: "abcde" is refused, "abcdef" passes.
        if (password.size() < 6)
            return authError(422, QStringLiteral("weak_password"), QStringLiteral("Password should be at least 6 characters."));
        if (findUser(email))
            return authError(422, QStringLiteral("user_already_exists"), QStringLiteral("User already registered"));
        const QUuid id = addUser(email, password);
        // Looked up only after addUser(), which may move the users in memory.
        User* user = findUser(email);
        // The answer is then the bare user without any tokens, and signing in is refused until
        // confirmEmail() is called.
        if (m_requireConfirmation) {
            user->confirmed = false;
            QJsonObject json = userJson(*user);
            json.insert(QStringLiteral("confirmation_sent_at"), backendTimestamp(QDateTime::currentDateTimeUtc()));
            return StubResponse::json(json);
        }
        return StubResponse::json(issueSession(id));
    }

    if (endpoint == QLatin1String("token") && request.method == "POST") {
        // The kind of grant is in the query, while the credentials or the refresh token are in the
        // body.
        const QString grant = request.query.queryItemValue(QStringLiteral("grant_type"));
        if (grant == QLatin1String("password")) {
            User* user = findUser(body.value(QStringLiteral("email")).toString());
            // An unknown email and a wrong password get the same answer, so the app cannot tell
            // which it was.
            if (!user || user->password != body.value(QStringLiteral("password")).toString()) {
                // The same refusal in another shape: "error" and "error_description" instead of
                // "error_code" and "msg".
                if (m_legacyErrors)
                    return StubResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                                                          {QStringLiteral("error_description"), QStringLiteral("Invalid login credentials")}},
                                              400);
                return authError(400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials"));
            }
            // Comes after the password check, so a wrong password on an unconfirmed account still
            // reads as invalid credentials.
            if (!user->confirmed)
                return authError(400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed"));
            return StubResponse::json(issueSession(user->id));
        }
        if (grant == QLatin1String("refresh_token")) {
            const QString token = body.value(QStringLiteral("refresh_token")).toString();
            // Must come before the search among live tokens: a used token is no longer there and
            // would be reported as not found.
            if (m_usedRefreshTokens.contains(token))
                return authError(400, QStringLiteral("refresh_token_already_used"),
                                 QStringLiteral("Invalid Refresh Token: Already Used"));
            const auto live = m_refreshTokens.constFind(token);
            if (live == m_refreshTokens.constEnd())
                return authError(400, QStringLiteral("refresh_token_not_found"),
                                 QStringLiteral("Invalid Refresh Token: Refresh Token Not Found"));
            // Copied out, because the iterator is no longer valid once its entry is removed.
            const QUuid user = *live;
            m_refreshTokens.remove(token);
            // A refresh token works once: it moves from the live ones to the used ones, and the
            // new session brings its successor. The old access token is not withdrawn and lasts
            // until it expires.
            m_usedRefreshTokens.insert(token);
            // Counts successful refreshes only; refused ones have returned above.
            ++m_refreshes;
            return StubResponse::json(issueSession(user));
        }
        return authError(400, QStringLiteral("unsupported_grant_type"), QStringLiteral("Unsupported grant type"));
    }

    if (endpoint == QLatin1String("logout") && request.method == "POST") {
        // An expired token is refused here like an unknown one, and the user's sessions then stay
        // as they are.
        const auto user = bearerUser(request);
        if (!user)
            return authError(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT: unable to parse or verify signature"));
        // Every session of the user ends (scope global).
        for (auto it = m_accessTokens.begin(); it != m_accessTokens.end();)
            it = it->user == *user ? m_accessTokens.erase(it) : std::next(it);
        // These tokens are not marked as used, so a later refresh with one is answered "not
        // found", not "already used".
        for (auto it = m_refreshTokens.begin(); it != m_refreshTokens.end();)
            it = *it == *user ? m_refreshTokens.erase(it) : std::next(it);
        return StubResponse::empty(204);
    }

    if (endpoint == QLatin1String("recover") && request.method == "POST") {
        // The address is noted for the test to read, and the answer is the same whether or not an
        // account has it.
        m_recoveryEmails.append(body.value(QStringLiteral("email")).toString());
        return StubResponse::json(QJsonObject());
    }

    if (endpoint == QLatin1String("user") && request.method == "GET") {
        const auto id = bearerUser(request);
        // No token, an expired one and a token whose user is not found all end in the same 401.
        const User* user = id ? findUser(*id) : nullptr;
        if (!user)
            return authError(401, QStringLiteral("bad_jwt"), QStringLiteral("invalid JWT: unable to parse or verify signature"));
        return StubResponse::json(userJson(*user));
    }
    return std::nullopt;
}

std::optional<StubResponse> StubBackend::handleProfiles(const StubRequest& request)
{
    if (request.method != "GET")
        return std::nullopt;
    bool expired = false;
    const auto user = bearerUser(request, &expired);
    // Expiry has an error of its own and must be told apart first, since bearerUser() returns
    // nothing for a bad token too.
    if (expired)
        return StubResponse::json(QJsonObject{{QStringLiteral("code"), QStringLiteral("PGRST303")},
                                              {QStringLiteral("details"), QJsonValue::Null},
                                              {QStringLiteral("hint"), QJsonValue::Null},
                                              {QStringLiteral("message"), QStringLiteral("JWT expired")}},
                                  401);
    // A header that leads to no user is an error, but a request with no header at all goes on as
    // an anonymous one and sees no rows.
    if (!user && request.headers.contains("authorization"))
        return StubResponse::json(QJsonObject{{QStringLiteral("code"), QStringLiteral("PGRST301")},
                                              {QStringLiteral("details"), QJsonValue::Null},
                                              {QStringLiteral("hint"), QJsonValue::Null},
                                              {QStringLiteral("message"), QStringLiteral("No suitable key or wrong key type")}},
                                  401);

    // Row-level security: a user sees only their own row, nobody else any.
    QJsonArray rows;
    // Only a filter of the form id=eq.<uuid> is understood; mid(3) drops the "eq.". With no
    // filter, another operator or an unreadable id the result is empty, not an error.
    const QString filter = request.query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    if (user && filter.startsWith(QStringLiteral("eq."))) {
        const QUuid wanted = QUuid::fromString(filter.mid(3));
        if (!wanted.isNull() && wanted == *user && m_profiles.contains(wanted))
            rows.append(m_profiles.value(wanted));
    }
    // By default the rows come as an array, which may be empty, with success. Only a client that
    // asks for a single object gets an error when there is no row.
    if (request.header("accept") != "application/vnd.pgrst.object+json")
        return StubResponse::json(rows);
    if (rows.size() != 1)
        return StubResponse::json(
            QJsonObject{{QStringLiteral("code"), QStringLiteral("PGRST116")},
                        {QStringLiteral("details"), QStringLiteral("The result contains %1 rows").arg(rows.size())},
                        {QStringLiteral("hint"), QJsonValue::Null},
                        {QStringLiteral("message"), QStringLiteral("JSON object requested, multiple (or no) rows returned")}},
            406);
    return StubResponse::json(rows.first());
}

StubResponse StubBackend::handleFunction(const QString& function, const StubRequest& request)
{
    // Checked before the queue, so a refused call does not use up a scripted reply.
    if (m_functionNeedsSignIn && !bearerUser(request))
        return StubResponse::json(QJsonObject{{QStringLiteral("code"), 401}, {QStringLiteral("message"), QStringLiteral("Invalid JWT")}}, 401);
    auto& queue = m_functionReplies[function];
    if (!queue.empty()) {
        // Each queued reply serves one call and is then gone; later calls get the next one, or go
        // on to the handler.
        StubResponse response = queue.front();
        queue.pop_front();
        return response;
    }
    if (m_functionHandler) {
        // The handler may return nothing to decline a function, which then ends in the error
        // below.
        if (auto response = m_functionHandler(function, request))
            return *response;
    }
    // A call nobody scripted is named both in the test's log and in the answer, so it does not
    // pass unnoticed.
    qWarning("StubBackend: no reply scripted for function %s", qPrintable(function));
    return StubResponse::json(QJsonObject{{QStringLiteral("error"), QStringLiteral("no reply scripted for ") + function}}, 599);
}

void StubBackend::enqueueFunctionReply(const StubResponse& response, const QString& function)
{
    // Every function has a queue of its own, so replies for one keep their order whatever is
    // called in between.
    m_functionReplies[function].push_back(response);
}

void StubBackend::enqueueCompletion(const QString& content, const QJsonObject& usage, const QString& function)
{
    // The text lies at choices[0].message.content.
    QJsonObject body{{QStringLiteral("choices"),
                      QJsonArray{QJsonObject{{QStringLiteral("message"), QJsonObject{{QStringLiteral("content"), content}}}}}}};
    // An empty object leaves the key out altogether, as a reply that tells no usage.
    if (!usage.isEmpty())
        body.insert(QStringLiteral("usage"), usage);
    enqueueFunctionReply(StubResponse::json(body), function);
}

void StubBackend::enqueueFunctionError(int status, const QString& error, const QString& message, const QString& function)
{
    QJsonObject body{{QStringLiteral("error"), error}};
    // Without a message the body has only "error", so a test can cover both forms.
    if (!message.isEmpty())
        body.insert(QStringLiteral("message"), message);
    enqueueFunctionReply(StubResponse::json(body, status), function);
}

QList<StubRequest> StubBackend::functionCalls(const QString& function) const
{
    QList<StubRequest> calls;
    // OPTIONS requests to the same path are left out, so the count is of real calls.
    for (const StubRequest& request : m_server.requests(functionPrefix + function))
        if (request.method == "POST")
            calls.append(request);
    return calls;
}

} // namespace cardora::test
