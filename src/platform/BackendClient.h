#pragma once

#include "base/Errors.h"
#include "platform/HttpClient.h"

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QPointer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QNetworkReply;

namespace cardora {

class SecretStore;

// The backend's user record. The app reads its id and e-mail; the whole
// record is kept so the stored session round-trips unchanged.
struct BackendUser {
    QUuid id;
    std::optional<QString> email;
    QJsonObject json;

    static std::optional<BackendUser> fromJson(const QJsonObject& object);
    bool operator==(const BackendUser& other) const { return json == other.json && id == other.id && email == other.email; }
};

// A signed-in session as the token endpoint hands it out.
struct BackendSession {
    QString accessToken;
    QString tokenType;
    qint64 expiresIn = 0;
    QDateTime expiresAt;   // UTC
    QString refreshToken;
    BackendUser user;

    // "expires_at" wins over "expires_in"; a session without tokens or
    // without a user gives nothing.
    static std::optional<BackendSession> fromJson(const QJsonObject& object,
                                                  const QDateTime& now = QDateTime::currentDateTimeUtc());
    // A session the backend has just handed out: its lifetime counts from now
    // on this machine's clock, so a clock that is off by hours neither makes a
    // new token look expired (and refreshed over and over) nor kept too long.
    static std::optional<BackendSession> fromAnswer(const QJsonObject& object,
                                                    const QDateTime& now = QDateTime::currentDateTimeUtc());
    QJsonObject toJson() const;
    // True when the access token is expired or expires within marginMs.
    bool expiresWithin(const QDateTime& now, qint64 marginMs) const;
    // How close to its end the token is refreshed before it is handed out:
    // 10 s, but at most a quarter of the token's lifetime, so a fresh token
    // is used for three quarters of its life before the next refresh.
    qint64 refreshMarginMs() const;
    // How long before its end the automatic refresh runs: a minute, or a
    // quarter of the lifetime for short-lived tokens.
    qint64 refreshAheadMs() const;
    // Lifetimes beyond this are read as this (ten years).
    static constexpr qint64 maxLifetimeSeconds = 10LL * 365 * 24 * 3600;
    bool operator==(const BackendSession& other) const = default;
};

enum class AuthChangeEvent { InitialSession, SignedIn, SignedOut, TokenRefreshed };

struct AuthStateChange {
    AuthChangeEvent event = AuthChangeEvent::InitialSession;
    std::optional<BackendSession> session;
};

// Sign-up gives a session, or only a user when the e-mail must be confirmed first.
struct SignUpResult {
    std::optional<BackendSession> session;
    std::optional<BackendUser> user;
};

// A failure of the backend or of the way to it. The description is the
// backend's own message, or the network's text when no answer came.
class BackendError : public PlatformError {
public:
    explicit BackendError(QString description, int httpStatus = 0, QString errorCode = {});
    // No answer came: the transport failure's kind and text.
    explicit BackendError(const HttpError& transport);
    int httpStatus() const { return m_httpStatus; }       // 0: no HTTP answer
    const QString& errorCode() const { return m_errorCode; } // "invalid_credentials", "PGRST116", ...
    // Set when the failure was the transport's.
    std::optional<HttpError::Kind> transportKind() const { return m_transport; }
    // Debug form for log lines: type, status, code and message.
    QString debugText() const;

private:
    int m_httpStatus;
    QString m_errorCode;
    std::optional<HttpError::Kind> m_transport;
};

// Something waiters can co_await that fires once, on a later turn of the
// event loop, and then deletes itself. It outlives whoever opens it, so a
// waiter resumes after its owner is gone and can see that it is.
class LaterSignal : public QObject {
    Q_OBJECT
public:
    void fire();

signals:
    void fired();

private:
    bool m_fired = false;
};

// Our client of the hosted backend's REST API: authentication with e-mail
// and password, the session kept in a secret store and refreshed before it
// expires, and one-row table queries.
class BackendClient : public QObject {
    Q_OBJECT
public:
    static inline const QString defaultStorageKey = QStringLiteral("backend.auth.session");

    // Starts reading the stored session without waiting for it; until it is
    // known nobody is signed in. An expired one is refreshed soon after.
    BackendClient(QUrl projectUrl, QString anonKey, std::shared_ptr<SecretStore> secrets,
                  QObject* parent = nullptr, QString storageKey = defaultStorageKey);
    BackendClient(QUrl projectUrl, QString anonKey, std::shared_ptr<SecretStore> secrets, HttpClient& http,
                  QObject* parent = nullptr, QString storageKey = defaultStorageKey);
    ~BackendClient() override;

    using Clock = std::function<QDateTime()>;
    // The time token lifetimes are judged by (tests); the system's by default.
    void setClock(Clock clock);
    // How long one exchange with the backend may take in all.
    static constexpr int defaultExchangeTimeoutMs = 30000;
    void setExchangeTimeout(int ms) { m_exchangeTimeoutMs = ms; }

    const QUrl& projectUrl() const { return m_projectUrl; }
    HttpClient* httpClient() const { return m_http; }
    const QString& anonKey() const { return m_anonKey; }

    // The present session and its user as known now, without the network.
    const std::optional<BackendSession>& currentSession() const { return m_session; }
    std::optional<BackendUser> currentUser() const;

    // Whether the stored session has been read (found or not).
    bool isStoredSessionKnown() const { return m_storedSessionKnown; }
    // Finishes once the stored session has been read; at once when it has.
    // Throws BackendError when the client is destroyed first.
    QCoro::Task<void> storedSessionKnown();
    // Whether the stored session is known within ms (at once when it is).
    QCoro::Task<bool> storedSessionKnownWithin(int ms);
    // Finishes once the session written so far is stored (a keyring may
    // first ask the user for a password).
    QCoro::Task<void> sessionStored();

    // A session whose access token is still good, refreshed first when it
    // is about to expire. Waits for the stored session first. Throws
    // BackendError when nobody is signed in.
    QCoro::Task<BackendSession> session();

    // Calls handler with the current state (an InitialSession event) as soon
    // as the stored session is known, at once when it is already, then with
    // every change, until context is destroyed or the connection is broken.
    QMetaObject::Connection onAuthStateChange(QObject* context,
                                              std::function<void(const AuthStateChange&)> handler);

    QCoro::Task<SignUpResult> signUp(QString email, QString password);
    QCoro::Task<BackendSession> signIn(QString email, QString password);
    // Signs out every session of the user. When the backend no longer knows
    // the session, the local one is dropped all the same; other failures
    // keep the user signed in and are thrown.
    QCoro::Task<void> signOut();
    QCoro::Task<void> resetPasswordForEmail(QString email);
    QCoro::Task<BackendSession> refreshSession();

    // Whether an automatic refresh is waiting to run.
    bool isRefreshScheduled() const { return m_refreshTimer.isActive(); }

    // GET /rest/v1/<table>?<column>=eq.<value>&select=* expecting exactly one row.
    QCoro::Task<QJsonObject> fetchSingleRow(QString table, QString column, QString value);

signals:
    void authStateChanged(const cardora::AuthStateChange& change);
    void refreshFinished();

private:
    struct Reply {
        int status = 0;
        QByteArray body;
    };
    QNetworkRequest makeRequest(const QString& path, const QString& query = {},
                                const QString& bearer = {}) const;
    enum class Method { Get, Post };
    QCoro::Task<Reply> send(Method method, QNetworkRequest request, QByteArray body);
    static BackendError errorFrom(const Reply& reply);
    struct RefreshOutcome {
        std::optional<BackendSession> session;
        std::optional<BackendError> failure;
    };
    QCoro::Task<RefreshOutcome> requestRefresh(QString refreshToken, Clock clock);

    void adoptSession(const BackendSession& session, AuthChangeEvent event);
    void dropSession();
    void scheduleRefresh();
    QCoro::Task<void> refreshInBackground();
    QCoro::Task<void> loadStoredSession();

    QUrl m_projectUrl;
    QString m_anonKey;
    std::shared_ptr<SecretStore> m_secrets;
    QString m_storageKey;
    QPointer<HttpClient> m_http;
    Clock m_clock;
    int m_exchangeTimeoutMs = defaultExchangeTimeoutMs;
    std::optional<BackendSession> m_session;
    QTimer m_refreshTimer;
    bool m_refreshing = false;
    std::optional<BackendError> m_lastRefreshError;
    bool m_storedSessionKnown = false;
    // Fires once, on the turn of the event loop after the stored session
    // became known or the client was destroyed (so waiters then see it gone),
    // and deletes itself.
    LaterSignal* m_knownGate = nullptr;
    void openKnownGate();
    // Counts adopted and dropped sessions: a stored session read after a
    // sign-in or sign-out is out of date.
    quint64 m_sessionChanges = 0;
};

} // namespace cardora

Q_DECLARE_METATYPE(cardora::AuthStateChange)
