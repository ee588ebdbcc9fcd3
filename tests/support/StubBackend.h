#pragma once

#include "StubHttpServer.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <deque>
#include <functional>
#include <optional>

namespace cardora::test {

// A stand-in for the hosted backend on a StubHttpServer:
// - auth: sign-up, password and refresh-token grants (refresh tokens rotate,
//   each can be used once), global sign-out, password-reset e-mails, /user;
// - the "profiles" table, read one row at a time, each user seeing only
//   their own row;
// - edge functions under /functions/v1/<name>, answered from per-function
//   queues that a test fills, every call recorded.
// Every request must carry the anonymous key as "apikey". Scripted answers
// put on server() directly (enqueue, route) go before all of this, which is
// how a test makes one endpoint fail.
class StubBackend : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultAnonKey = QStringLiteral("stub-anon-key");
    static inline const QString flashcardFunction = QStringLiteral("generate-flashcard");

    explicit StubBackend(QObject* parent = nullptr);

    StubHttpServer& server() { return m_server; }
    // No more answers: the port is closed and open connections are cut, so
    // even a client holding a kept-alive connection sees the network fail.
    void goOffline();
    QUrl url() const { return m_server.url(); }
    const QString& anonKey() const { return m_anonKey; }

    // ---- accounts
    // A confirmed user who can sign in; with a "profiles" row unless told otherwise.
    QUuid addUser(const QString& email, const QString& password, bool withProfile = true);
    void setProfileRow(const QUuid& userId, const QJsonObject& row);
    void removeProfile(const QUuid& userId);
    QJsonObject profileRow(const QUuid& userId) const { return m_profiles.value(userId); }
    // Sign-ups then return only the user, who cannot sign in until confirmed.
    void setRequireEmailConfirmation(bool required) { m_requireConfirmation = required; }
    void confirmEmail(const QString& email);
    // Wrong credentials answered as {"error":"invalid_grant","error_description":...}
    // instead of {"error_code":"invalid_credentials","msg":...}.
    void setLegacyErrorShape(bool legacy) { m_legacyErrors = legacy; }
    // Lifetime of the access tokens handed out from now on (default 3600 s).
    void setTokenLifetime(qint64 seconds) { m_tokenLifetime = seconds; }
    // The time tokens are issued and judged by; the system's by default.
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTimeUtc(); }

    // A session for the user as the token endpoint answers it, e.g. to put
    // into a secret store as if it had been stored by an earlier run. A
    // negative lifetime gives one that has already expired.
    QJsonObject issueSession(const QUuid& userId, std::optional<qint64> lifetimeSeconds = std::nullopt);
    void expireAccessTokens();
    bool isValidAccessToken(const QString& token) const;
    bool isLiveRefreshToken(const QString& token) const { return m_refreshTokens.contains(token); }
    int refreshCount() const { return m_refreshes; }
    QStringList recoveryEmails() const { return m_recoveryEmails; }
    std::optional<QUuid> userId(const QString& email) const;

    // ---- edge functions
    void enqueueFunctionReply(const StubResponse& response, const QString& function = flashcardFunction);
    // 200 {"choices":[{"message":{"content":content}}], "usage":usage}; no
    // "usage" member when usage is empty.
    void enqueueCompletion(const QString& content, const QJsonObject& usage = {},
                           const QString& function = flashcardFunction);
    // status {"error":error[, "message":message]}
    void enqueueFunctionError(int status, const QString& error, const QString& message = {},
                              const QString& function = flashcardFunction);
    // Answers function calls whose queue is empty; returning nothing gives 599.
    void setFunctionHandler(std::function<std::optional<StubResponse>(const QString& function, const StubRequest&)> handler)
    {
        m_functionHandler = std::move(handler);
    }
    // By default a function call needs a valid access token ("Authorization:
    // Bearer ...") and is refused with 401 otherwise.
    void setFunctionRequiresSignIn(bool required) { m_functionNeedsSignIn = required; }
    // POSTs to /functions/v1/<function>, in order.
    QList<StubRequest> functionCalls(const QString& function = flashcardFunction) const;

private:
    struct User {
        QUuid id;
        QString email;
        QString password;
        bool confirmed = true;
        QString createdAt;
    };
    struct AccessToken {
        QUuid user;
        QDateTime expiresAt;
    };

    std::optional<StubResponse> handle(const StubRequest& request);
    std::optional<StubResponse> handleAuth(const StubRequest& request);
    std::optional<StubResponse> handleProfiles(const StubRequest& request);
    StubResponse handleFunction(const QString& function, const StubRequest& request);
    std::optional<QUuid> bearerUser(const StubRequest& request, bool* expired = nullptr) const;
    QJsonObject userJson(const User& user) const;
    StubResponse authError(int status, const QString& code, const QString& message) const;
    User* findUser(const QString& email);
    const User* findUser(const QUuid& id) const;

    StubHttpServer m_server;
    QString m_anonKey = defaultAnonKey;
    QList<User> m_users;
    QHash<QUuid, QJsonObject> m_profiles;
    QHash<QString, AccessToken> m_accessTokens;
    QHash<QString, QUuid> m_refreshTokens;     // live ones
    QSet<QString> m_usedRefreshTokens;
    QStringList m_recoveryEmails;
    bool m_requireConfirmation = false;
    bool m_legacyErrors = false;
    qint64 m_tokenLifetime = 3600;
    int m_refreshes = 0;
    std::function<QDateTime()> m_clock;
    bool m_functionNeedsSignIn = true;
    QHash<QString, std::deque<StubResponse>> m_functionReplies;
    std::function<std::optional<StubResponse>(const QString&, const StubRequest&)> m_functionHandler;
};

} // namespace cardora::test
