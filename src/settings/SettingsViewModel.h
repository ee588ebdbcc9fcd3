#pragma once

#include "settings/SettingsCategory.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace cardora {

class AnkiConnectService;
class SupabaseService;

// The state of the settings window that outlives its pages: the selected
// category, the account form, the password-reset sheet's address and success
// line, and the saved-message toast, with the account operations that write
// them. No widgets: the settings view and its pages bind to it.
//
// Every stored field notifies on every assignment, equal or not. The account
// service's state is passed through read-only (isAuthenticated,
// profileEmail). A service that has gone away reads as signed out, and the
// operations that need it do nothing.
class SettingsViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(cardora::SettingsCategory selectedCategory READ selectedCategory WRITE setSelectedCategory NOTIFY
                   selectedCategoryChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
    Q_PROPERTY(bool isSignUp READ isSignUp WRITE setIsSignUp NOTIFY isSignUpChanged)
    Q_PROPERTY(bool isAuthLoading READ isAuthLoading WRITE setIsAuthLoading NOTIFY isAuthLoadingChanged)
    Q_PROPERTY(QString authErrorMessage READ authErrorMessage WRITE setAuthErrorMessage NOTIFY authErrorMessageChanged)
    Q_PROPERTY(bool showingResetPassword READ showingResetPassword WRITE setShowingResetPassword NOTIFY
                   showingResetPasswordChanged)
    Q_PROPERTY(QString resetEmail READ resetEmail WRITE setResetEmail NOTIFY resetEmailChanged)
    Q_PROPERTY(QString resetMessage READ resetMessage WRITE setResetMessage NOTIFY resetMessageChanged)
    Q_PROPERTY(bool showingSaved READ showingSaved WRITE setShowingSaved NOTIFY showingSavedChanged)
    Q_PROPERTY(QString savedMessage READ savedMessage WRITE setSavedMessage NOTIFY savedMessageChanged)
    // Derived from the form's fields; notified whenever one of them is assigned.
    Q_PROPERTY(bool isFormValid READ isFormValid NOTIFY isFormValidChanged)
    Q_PROPERTY(bool isPasswordTooShort READ isPasswordTooShort NOTIFY isPasswordTooShortChanged)
    // The account service's state.
    Q_PROPERTY(bool isAuthenticated READ isAuthenticated NOTIFY isAuthenticatedChanged)
    Q_PROPERTY(QString profileEmail READ profileEmail NOTIFY profileEmailChanged)

public:
    static constexpr int minimumPasswordLength = 6;
    static constexpr int savedMessageMs = 3000;

    // Both services must outlive the pages that use them; the account service
    // may go away first (it is watched).
    SettingsViewModel(SupabaseService& account, AnkiConnectService& anki, QObject* parent = nullptr);
    ~SettingsViewModel() override;

    // The account service, or null once it has gone away.
    SupabaseService* supabaseService() const;
    AnkiConnectService& ankiConnectService() const { return m_anki; }

    SettingsCategory selectedCategory() const { return m_selectedCategory; }
    QString email() const { return m_email; }
    QString password() const { return m_password; }
    QString confirmPassword() const { return m_confirmPassword; }
    bool isSignUp() const { return m_isSignUp; }
    bool isAuthLoading() const { return m_isAuthLoading; }
    QString authErrorMessage() const { return m_authErrorMessage; }
    bool showingResetPassword() const { return m_showingResetPassword; }
    QString resetEmail() const { return m_resetEmail; }
    QString resetMessage() const { return m_resetMessage; }
    bool showingSaved() const { return m_showingSaved; }
    QString savedMessage() const { return m_savedMessage; }

    void setSelectedCategory(SettingsCategory value);
    void setEmail(const QString& value);
    void setPassword(const QString& value);
    void setConfirmPassword(const QString& value);
    void setIsSignUp(bool value);
    void setIsAuthLoading(bool value);
    void setAuthErrorMessage(const QString& value);
    void setShowingResetPassword(bool value);
    void setResetEmail(const QString& value);
    void setResetMessage(const QString& value);
    void setShowingSaved(bool value);
    void setSavedMessage(const QString& value);

    // An e-mail with "@" and ".", a password of at least six characters and,
    // when signing up, the same password twice.
    bool isFormValid() const;
    // Signing up with a password typed but shorter than six characters.
    bool isPasswordTooShort() const;
    bool isAuthenticated() const;
    // The signed-in user's e-mail from the loaded profile; empty without one.
    QString profileEmail() const;

    // ---- account operations
    void submitAccountForm();
    // Return in a field: like the submit button, but never while a request runs.
    void submitOnReturn();
    // Signs in or up with the form's values; the result goes to the form
    // unless a newer request has started or the model has gone.
    QCoro::Task<void> performAuthentication();
    void toggleAuthMode();
    void showPasswordReset();
    void signOutButtonAction();
    // Reports its outcome through the saved-message toast.
    QCoro::Task<void> performSignOut();
    // Reloads the signed-in user's profile; does nothing once the service is gone.
    QCoro::Task<void> refreshAccount();

    // Shows the toast with the message, and hides it again 3.0 s later.
    void showSavedMessage(const QString& message);
    // How long the toast stays (tests shorten it).
    void setSavedMessageDelay(int ms) { m_savedMessageDelayMs = ms; }

signals:
    void selectedCategoryChanged();
    void emailChanged();
    void passwordChanged();
    void confirmPasswordChanged();
    void isSignUpChanged();
    void isAuthLoadingChanged();
    void authErrorMessageChanged();
    void showingResetPasswordChanged();
    void resetEmailChanged();
    void resetMessageChanged();
    void showingSavedChanged();
    void savedMessageChanged();
    void isFormValidChanged();
    void isPasswordTooShortChanged();
    void isAuthenticatedChanged();
    void profileEmailChanged();

private:
    void handleAuthSuccess();
    void handleAuthError(const QString& message);

    QPointer<SupabaseService> m_account;
    AnkiConnectService& m_anki;

    SettingsCategory m_selectedCategory = SettingsCategory::account;
    QString m_email;
    QString m_password;
    QString m_confirmPassword;
    bool m_isSignUp = false;
    bool m_isAuthLoading = false;
    QString m_authErrorMessage;
    bool m_showingResetPassword = false;
    QString m_resetEmail;
    QString m_resetMessage;
    bool m_showingSaved = false;
    QString m_savedMessage;

    // Identity of the latest sign-in or sign-up; older results are dropped.
    quint64 m_authRequest = 0;
    int m_savedMessageDelayMs = savedMessageMs;
};

} // namespace cardora
