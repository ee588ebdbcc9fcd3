/*
 * Ties the backend client's session to the account state that the application sees. The current
 * user changes in handleAuthStateChange alone, fed by the client's auth-state stream; signIn and
 * signUp do not set it but wait for the client and then load the profile. A loaded profile in turn
 * refreshes the auth cache and identifies the user to analytics. The service can be destroyed
 * during a wait, so coroutines that touch its members afterwards hold a guarded pointer and check
 * it first.
 */
#include "account/SupabaseService.h"

#include "account/AuthenticationError.h"
#include "platform/AnalyticsClient.h"
#include "base/DetachedTask.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/NotifyingSetter.h"
#include "platform/SecretStore.h"

#include <QPointer>

namespace cardora {

namespace {
// Codes of a refused e-mail and password; the older form says "invalid_grant".
bool isCredentialCode(const QString& code)
{
    return code == QLatin1String("invalid_credentials") || code == QLatin1String("invalid_grant");
}

// The error an account operation raises for a failed backend call: the
// backend's code and message stay on it.
AuthenticationError networkErrorFrom(const std::exception& error)
{
    // Only a BackendError has a code to hand on; for other exceptions code() stays empty.
    if (const auto* backend = dynamic_cast<const BackendError*>(&error))
        return AuthenticationError::networkError(backend->description(), backend->errorCode());
    return AuthenticationError::networkError(describeError(error));
}

QString debugText(const std::exception& error)
{
    if (const auto* backend = dynamic_cast<const BackendError*>(&error))
        return backend->debugText();
    return describeError(error);
}
} // namespace

AnalyticsClient* SupabaseService::analyticsClient() const
{
    return m_analytics;
}

namespace {
// What shared() returns. It does not own the account: the constructor fills it when it is empty
// and the destructor empties it.
SupabaseService* sharedAccount = nullptr;
} // namespace

SupabaseService& SupabaseService::shared()
{
    // Precondition: an account has been made and is still alive. The assertion checks this in
    // debug builds only.
    Q_ASSERT(sharedAccount);
    return *sharedAccount;
}

SupabaseService::SupabaseService(QUrl projectUrl, QString anonKey, std::shared_ptr<SecretStore> secrets,
                                 QString dataFolder, AnalyticsClient* analytics, QObject* parent)
    : SupabaseService(std::move(projectUrl), std::move(anonKey), std::move(secrets), std::move(dataFolder), analytics,
                      HttpClient::process(), parent)
{
}

SupabaseService::SupabaseService(QUrl projectUrl, QString anonKey, std::shared_ptr<SecretStore> secrets,
                                 QString dataFolder, AnalyticsClient* analytics, HttpClient& http, QObject* parent)
    : QObject(parent)
    , m_authCache(std::move(dataFolder), *this)
    , m_analytics(analytics)
{
    // A later account leaves the first one in place.
    if (!sharedAccount)
        sharedAccount = this;
    // Signed out until the client has read the stored session; the
    // auth-state stream then tells who is signed in (at once, when the
    // store answers at once).
    m_secrets = secrets;
    // Moves secrets into the client, so the copy above has to be made first; m_secrets is needed
    // later to ask whether a change was kept.
    m_client = new BackendClient(std::move(projectUrl), std::move(anonKey), std::move(secrets), http, this);
    // Comes last because a session announced at once runs the handler right here, and the handler
    // needs the client and the cache.
    listenForAuthChanges();
}

bool SupabaseService::lastSessionChangeKept() const
{
    // Without a store there is no failed write to report, so the change reads as kept.
    return !m_secrets || m_secrets->lastChangeKept();
}

bool SupabaseService::firstSessionChangeNotKept()
{
    // For the changes lost, lost, kept, lost the answers are true, false, false, true: a kept
    // change arms the notice again.
    if (lastSessionChangeKept()) {
        m_toldSessionNotKept = false;
        return false;
    }
    if (m_toldSessionNotKept)
        return false;
    m_toldSessionNotKept = true;
    return true;
}

SupabaseService::~SupabaseService()
{
    // An account that was never the shared one must not clear the entry. Once the shared one has
    // gone, other living accounts do not move up; the next one constructed does.
    if (sharedAccount == this)
        sharedAccount = nullptr;
}

QCoro::Task<bool> SupabaseService::isSignedIn(QPointer<SupabaseService> account)
{
    if (account && !account->m_client->isStoredSessionKnown()) {
        // A keyring that asks for its password answers late: a draft waits
        // for it rather than telling a signed-in user to sign in, but not
        // for ever.
        QPointer<BackendClient> client = account->m_client;
        const bool known = co_await client->storedSessionKnownWithin(storedSessionWaitMs);
        // Running out of time is only logged. The answer below is still taken from the account's
        // state, which stays signed out until a session has been announced.
        if (!known)
            logLine(QStringLiteral("⚠️ The stored session was not read within %1 s").arg(storedSessionWaitMs / 1000));
    }
    // The account is checked again because it can disappear during the wait.
    co_return account && account->isAuthenticated();
}

void SupabaseService::listenForAuthChanges()
{
    // A dynamic property on the object remembers the registration, so a second call does not add a
    // second handler, which would process every change twice.
    static const char* const listening = "cardoraListening";
    if (property(listening).toBool())
        return;
    setProperty(listening, true);
    m_client->onAuthStateChange(this, [this](const AuthStateChange& change) { handleAuthStateChange(change); });
}

void SupabaseService::handleAuthStateChange(const AuthStateChange& change)
{
    // Read before setCurrentUser replaces the user; the token check below compares the old id with
    // the new one.
    const std::optional<QUuid> previousId = m_currentUser ? std::optional<QUuid>(m_currentUser->id) : std::nullopt;
    setCurrentUser(change.session ? std::optional<BackendUser>(change.session->user) : std::nullopt);
    // A new token for the same user changes nothing the profile or the
    // cache hold; reloading them would ask for the session again.
    if (change.event == AuthChangeEvent::TokenRefreshed && m_currentUser && previousId == m_currentUser->id)
        return;
    // A refreshed token for a user who was not known before also gets here and loads the profile,
    // since the previous id is then empty.
    if (m_isAuthenticated) {
        startDetached(refreshCacheAfterProfileLoad(QStringLiteral("✅ [4hr Cache] Refreshed cache on authentication"),
                                                   QStringLiteral("⚠️ [4hr Cache] Failed to refresh cache on authentication: ")),
                      QStringLiteral("Loading the profile"));
        // The stored session found at launch.
        if (change.event == AuthChangeEvent::InitialSession) {
            startDetached(refreshCacheAfterProfileLoad(
                              QStringLiteral("✅ [4hr Cache] Refreshed cache on app launch/session init"),
                              QStringLiteral("⚠️ [4hr Cache] Failed to refresh cache on app launch: ")),
                          QStringLiteral("Loading the profile"));
        }
    } else {
        // Cache and published profile go together, so neither outlasts the session they belong to.
        m_authCache.clearCache();
        setUserProfile(std::nullopt);
    }
}

void SupabaseService::setCurrentUser(const std::optional<BackendUser>& user)
{
    // The user is set before the flag, so that whoever reacts to the flag already finds the
    // matching user.
    assignIfChanged(this, m_currentUser, user, &SupabaseService::currentUserChanged);
    assignIfChanged(this, m_isAuthenticated, user.has_value(), &SupabaseService::isAuthenticatedChanged);
}

void SupabaseService::setUserProfile(const std::optional<UserProfile>& profile)
{
    assignIfChanged(this, m_userProfile, profile, &SupabaseService::userProfileChanged);
}

QCoro::Task<void> SupabaseService::refreshCacheAfterProfileLoad(QString successLine, QString failurePrefix)
{
    QPointer<SupabaseService> self(this);
    // A failed load does not throw, so the cache refresh below runs whether or not a profile
    // arrived.
    co_await loadUserProfile();
    if (!self)
        co_return;
    co_await runCacheRefresh(successLine, failurePrefix);
}

QCoro::Task<void> SupabaseService::runCacheRefresh(QString successLine, QString failurePrefix)
{
    // A service gone meanwhile has nothing left to tell.
    QPointer<SupabaseService> self(this);
    // Errors end here, which is why a sign-in or a profile load still succeeds when its cache
    // refresh fails.
    try {
        co_await m_authCache.refreshCache();
        if (self)
            logLine(successLine);
    } catch (const std::exception& error) {
        if (self)
            logLine(failurePrefix + describeError(error));
    }
}

QCoro::Task<void> SupabaseService::signUp(QString email, QString password)
{
    QPointer<SupabaseService> self(this);
    try {
        co_await m_client->signUp(email, password);
    } catch (const std::exception& error) {
        throw networkErrorFrom(error);
    }
    if (!self)
        co_return;
    // If the sign-up opened no session there is no current user: the load then logs that and
    // returns, and the sign-up still counts as done.
    co_await loadUserProfile();
}

QCoro::Task<void> SupabaseService::signIn(QString email, QString password)
{
    QPointer<SupabaseService> self(this);
    // The BackendError handler has to stand before the general one, or a refused password would be
    // reported as a network error. "invalid_grant" becomes invalidCredentials, while
    // "email_not_confirmed" becomes a networkError that still carries its code.
    try {
        co_await m_client->signIn(email, password);
    } catch (const BackendError& error) {
        if (isCredentialCode(error.errorCode()))
            throw AuthenticationError::invalidCredentials(error.description(), error.errorCode());
        throw networkErrorFrom(error);
    } catch (const std::exception& error) {
        throw networkErrorFrom(error);
    }
    if (!self)
        co_return;
    co_await loadUserProfile();
    if (!self)
        co_return;
    // Skipped when no profile is held, so a failed profile load does not turn a successful sign-in
    // into an error.
    co_await populateAuthCache();
}

QCoro::Task<void> SupabaseService::signOut()
{
    QPointer<SupabaseService> self(this);
    // Nothing is caught: if the client throws, the steps below are left out and the caller gets
    // the error.
    co_await m_client->signOut();
    if (!self)
        co_return;
    m_authCache.clearCache();
    if (m_analytics)
        m_analytics->reset();
    logLine(QStringLiteral("📊 [Analytics] User identity reset"));
}

QCoro::Task<void> SupabaseService::resetPassword(QString email)
{
    try {
        co_await m_client->resetPasswordForEmail(email);
    } catch (const std::exception& error) {
        throw networkErrorFrom(error);
    }
}

QCoro::Task<void> SupabaseService::loadUserProfile()
{
    QPointer<SupabaseService> self(this);
    // A copy, because the current user can change during the fetch; the copy tells below whose
    // profile was asked for.
    const std::optional<BackendUser> user = m_currentUser;
    if (!user) {
        logLine(QStringLiteral("❌ loadUserProfile: No current user"));
        co_return;
    }
    std::optional<UserProfile> profile;
    QString errorText;
    QString errorDetails;
    // Decoding is inside the try as well, so a row with a missing column ends in the same log
    // lines as a failed fetch.
    try {
        const QJsonObject row = co_await m_client->fetchSingleRow(
            QStringLiteral("profiles"), QStringLiteral("id"), user->id.toString(QUuid::WithoutBraces));
        profile = UserProfile::fromJson(row);
    } catch (const std::exception& error) {
        errorText = debugText(error);
        errorDetails = describeError(error);
    }
    if (!self)
        co_return;
    if (!profile) {
        logLine(QStringLiteral("❌ Error loading user profile: ") + errorText);
        logLine(QStringLiteral("   User ID: ") + json::uuidString(user->id));
        logLine(QStringLiteral("   Error details: ") + errorDetails);
        co_return;
    }
    // A profile that arrives after its user signed out belongs to nobody.
    if (!m_currentUser || m_currentUser->id != user->id)
        co_return;
    // Must come before updateAuthCache, which does nothing while no profile is held.
    setUserProfile(profile);
    co_await updateAuthCache();
    if (!self)
        co_return;
    // Reached even when the cache refresh failed. The analytics client may have gone during the
    // waits, hence the check here.
    if (m_analytics)
        m_analytics->identify(json::uuidString(profile->id), QJsonObject{{QStringLiteral("email"), profile->email}});
    logLine(QStringLiteral("📊 [Analytics] User identified: ") + profile->email);
}

QCoro::Task<void> SupabaseService::populateAuthCache()
{
    // Not a coroutine itself: it hands on the inner task, whose by-value parameters keep the two
    // texts alive.
    return refreshAuthCache(QStringLiteral("✅ Auth cache populated after login"),
                            QStringLiteral("⚠️ Failed to populate auth cache: "));
}

QCoro::Task<void> SupabaseService::updateAuthCache()
{
    return refreshAuthCache(QStringLiteral("✅ Updated auth cache with profile data"),
                            QStringLiteral("⚠️ Failed to update auth cache: "));
}

QCoro::Task<void> SupabaseService::refreshAuthCache(QString successLine, QString failurePrefix)
{
    if (!m_currentUser || !m_userProfile)
        co_return;
    co_await runCacheRefresh(successLine, failurePrefix);
}

} // namespace cardora
