#pragma once

#include "account/AuthCacheManager.h"
#include "account/UserProfile.h"
#include "platform/BackendClient.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>
#include <optional>

namespace cardora {

class AnalyticsClient;
class SecretStore;

// The user's account on the hosted backend: sign-up, sign-in, sign-out,
// password reset, the session kept across restarts and the user's profile
// row. Lives on the main thread; views follow its three published values.
class SupabaseService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
public:
    // The application's account, made by its owner: the first one made and
    // still alive.
    static SupabaseService& shared();

    // For tests and other set-ups: everything the service talks to. The
    // backend client goes through http (the process's client when none is given).
    SupabaseService(QUrl projectUrl, QString anonKey, std::shared_ptr<SecretStore> secrets,
                    QString dataFolder, AnalyticsClient* analytics, QObject* parent = nullptr);
    SupabaseService(QUrl projectUrl, QString anonKey, std::shared_ptr<SecretStore> secrets,
                    QString dataFolder, AnalyticsClient* analytics, HttpClient& http, QObject* parent = nullptr);
    ~SupabaseService() override;

    BackendClient& client() { return *m_client; }
    AuthCacheManager& authCache() { return m_authCache; }
    // The analytics client the account identifies users with; null once gone.
    AnalyticsClient* analyticsClient() const;

    bool isAuthenticated() const { return m_isAuthenticated; }
    const std::optional<BackendUser>& currentUser() const { return m_currentUser; }
    const std::optional<UserProfile>& userProfile() const { return m_userProfile; }

    // Finishes once the session kept from the last run has been read and
    // announced: before that the user reads as signed out.
    QCoro::Task<void> storedSessionKnown() { return m_client->storedSessionKnown(); }
    // Finishes once the session of a sign-in is stored.
    QCoro::Task<void> sessionStored() { return m_client->sessionStored(); }
    // Asked once a sign-in's or sign-out's session has settled
    // (sessionStored): true the first time the change was not kept, because
    // the file holding the session could not be read, so the user is told
    // once that it holds for this session only; told again only after a
    // change that was kept (the file was read again).
    bool firstSessionChangeNotKept();
    // Whether the latest sign-in's or sign-out's session was kept: a notice
    // that it holds for this session only goes.
    bool lastSessionChangeKept() const;
    // Whether a user is signed in, once the session kept from the last run
    // is known: a keyring slow to answer at start is no signed-out user.
    // False when the account is gone, or the session is still unknown
    // after storedSessionWaitMs.
    static constexpr int storedSessionWaitMs = 30000;
    static QCoro::Task<bool> isSignedIn(QPointer<SupabaseService> account);

    // Failures carry the backend's code and message (AuthenticationError::code(), message()).
    // Throws AuthenticationError::networkError.
    QCoro::Task<void> signUp(QString email, QString password);
    // Throws AuthenticationError::invalidCredentials or ::networkError.
    QCoro::Task<void> signIn(QString email, QString password);
    // Throws the backend client's BackendError unchanged.
    QCoro::Task<void> signOut();
    // Throws AuthenticationError::networkError.
    QCoro::Task<void> resetPassword(QString email);
    // Never throws; failures are logged.
    QCoro::Task<void> loadUserProfile();
    QCoro::Task<void> populateAuthCache();
    QCoro::Task<void> updateAuthCache();

    // Follows the client's authentication state for the life of the service.
    void listenForAuthChanges();

signals:
    void isAuthenticatedChanged();
    void currentUserChanged();
    void userProfileChanged();

private:
    void handleAuthStateChange(const AuthStateChange& change);
    void setCurrentUser(const std::optional<BackendUser>& user);
    void setUserProfile(const std::optional<UserProfile>& profile);
    QCoro::Task<void> refreshCacheAfterProfileLoad(QString successLine, QString failurePrefix);
    QCoro::Task<void> refreshAuthCache(QString successLine, QString failurePrefix);
    // Refreshes the profile cache and logs the outcome; never throws.
    QCoro::Task<void> runCacheRefresh(QString successLine, QString failurePrefix);

    BackendClient* m_client = nullptr;
    std::shared_ptr<SecretStore> m_secrets;
    bool m_toldSessionNotKept = false;
    AuthCacheManager m_authCache;
    QPointer<AnalyticsClient> m_analytics;
    bool m_isAuthenticated = false;
    std::optional<BackendUser> m_currentUser;
    std::optional<UserProfile> m_userProfile;
};

} // namespace cardora
