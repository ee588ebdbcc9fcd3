#include "settings/SettingsViewModel.h"

#include "account/AuthenticationError.h"
#include "account/SupabaseService.h"
#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/Graphemes.h"

#include <QTimer>

namespace cardora {

SettingsViewModel::SettingsViewModel(SupabaseService& account, AnkiConnectService& anki, QObject* parent)
    : QObject(parent), m_account(&account), m_anki(anki)
{
    connect(&account, &SupabaseService::isAuthenticatedChanged, this, &SettingsViewModel::isAuthenticatedChanged);
    connect(&account, &SupabaseService::userProfileChanged, this, &SettingsViewModel::profileEmailChanged);
    // Gone reads as signed out; observers learn it like any other change.
    connect(&account, &QObject::destroyed, this, [this] {
        emit isAuthenticatedChanged();
        emit profileEmailChanged();
    });
}

SettingsViewModel::~SettingsViewModel() = default;

SupabaseService* SettingsViewModel::supabaseService() const
{
    return m_account;
}

void SettingsViewModel::setSelectedCategory(SettingsCategory value)
{
    m_selectedCategory = value;
    emit selectedCategoryChanged();
}

void SettingsViewModel::setEmail(const QString& value)
{
    m_email = value;
    emit emailChanged();
    emit isFormValidChanged();
}

void SettingsViewModel::setPassword(const QString& value)
{
    m_password = value;
    emit passwordChanged();
    emit isFormValidChanged();
    emit isPasswordTooShortChanged();
}

void SettingsViewModel::setConfirmPassword(const QString& value)
{
    m_confirmPassword = value;
    emit confirmPasswordChanged();
    emit isFormValidChanged();
}

void SettingsViewModel::setIsSignUp(bool value)
{
    m_isSignUp = value;
    emit isSignUpChanged();
    emit isFormValidChanged();
    emit isPasswordTooShortChanged();
}

void SettingsViewModel::setIsAuthLoading(bool value)
{
    m_isAuthLoading = value;
    emit isAuthLoadingChanged();
}

void SettingsViewModel::setAuthErrorMessage(const QString& value)
{
    m_authErrorMessage = value;
    emit authErrorMessageChanged();
}

void SettingsViewModel::setShowingResetPassword(bool value)
{
    m_showingResetPassword = value;
    emit showingResetPasswordChanged();
}

void SettingsViewModel::setResetEmail(const QString& value)
{
    m_resetEmail = value;
    emit resetEmailChanged();
}

void SettingsViewModel::setResetMessage(const QString& value)
{
    m_resetMessage = value;
    emit resetMessageChanged();
}

void SettingsViewModel::setShowingSaved(bool value)
{
    m_showingSaved = value;
    emit showingSavedChanged();
}

void SettingsViewModel::setSavedMessage(const QString& value)
{
    m_savedMessage = value;
    emit savedMessageChanged();
}

bool SettingsViewModel::isFormValid() const
{
    if (!m_email.contains(u'@') || !m_email.contains(u'.'))
        return false;
    if (graphemes::count(m_password) < minimumPasswordLength)
        return false;
    if (m_isSignUp && m_password != m_confirmPassword)
        return false;
    return true;
}

bool SettingsViewModel::isPasswordTooShort() const
{
    return m_isSignUp && !m_password.isEmpty() && graphemes::count(m_password) < minimumPasswordLength;
}

bool SettingsViewModel::isAuthenticated() const
{
    return m_account && m_account->isAuthenticated();
}

QString SettingsViewModel::profileEmail() const
{
    if (!m_account || !m_account->userProfile())
        return {};
    return m_account->userProfile()->email;
}

void SettingsViewModel::submitAccountForm()
{
    if (!isFormValid())
        return;
    setIsAuthLoading(true);
    setAuthErrorMessage(QString());
    startDetached(performAuthentication(), QStringLiteral("Authentication"));
}

void SettingsViewModel::submitOnReturn()
{
    if (!isFormValid() || m_isAuthLoading)
        return;
    submitAccountForm();
}

QCoro::Task<void> SettingsViewModel::performAuthentication()
{
    QPointer<SettingsViewModel> self(this);
    const quint64 request = ++m_authRequest;
    const bool signUp = m_isSignUp;
    const QString email = m_email;
    const QString password = m_password;
    QPointer<SupabaseService> service = m_account;
    if (!service) {
        // Nothing to ask: the request ends as if cancelled.
        handleAuthError(QString());
        co_return;
    }
    QString failure;
    bool succeeded = false;
    try {
        if (signUp)
            co_await service->signUp(email, password);
        else
            co_await service->signIn(email, password);
        succeeded = true;
    } catch (const AuthenticationError& error) {
        failure = error.description();
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (!self || self->m_authRequest != request)
        co_return;
    if (succeeded)
        self->handleAuthSuccess();
    else
        self->handleAuthError(failure);
}

void SettingsViewModel::handleAuthSuccess()
{
    setIsAuthLoading(false);
    setEmail(QString());
    setPassword(QString());
    setConfirmPassword(QString());
}

void SettingsViewModel::handleAuthError(const QString& message)
{
    setIsAuthLoading(false);
    setAuthErrorMessage(message);
}

void SettingsViewModel::toggleAuthMode()
{
    setIsSignUp(!m_isSignUp);
    setAuthErrorMessage(QString());
    setPassword(QString());
    setConfirmPassword(QString());
}

void SettingsViewModel::showPasswordReset()
{
    setShowingResetPassword(true);
}

void SettingsViewModel::signOutButtonAction()
{
    startDetached(performSignOut(), QStringLiteral("Sign out"));
}

QCoro::Task<void> SettingsViewModel::performSignOut()
{
    QPointer<SettingsViewModel> self(this);
    QPointer<SupabaseService> service = m_account;
    if (!service)
        co_return;
    QString message;
    try {
        co_await service->signOut();
        message = QStringLiteral("Signed out successfully");
    } catch (const std::exception& error) {
        message = QStringLiteral("Error signing out: ") + describeError(error);
    }
    if (self)
        self->showSavedMessage(message);
}

QCoro::Task<void> SettingsViewModel::refreshAccount()
{
    QPointer<SupabaseService> service = m_account;
    if (service)
        co_await service->loadUserProfile();
}

void SettingsViewModel::showSavedMessage(const QString& message)
{
    setSavedMessage(message);
    setShowingSaved(true);
    // Each message hides the toast once; the timer dies with the model.
    QTimer::singleShot(m_savedMessageDelayMs, this, [this] { setShowingSaved(false); });
}

} // namespace cardora
