#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>

namespace cardora {

class AuthenticationError;
class SupabaseService;

// The e-mail and password form shared by the onboarding's account page and
// the settings window's sign-in pane: its fields, its validity, the sign-up
// or sign-in request and the line a refused request shows. The two forms
// differ only in the rules below.
class AccountFormViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
    Q_PROPERTY(bool isSignUp READ isSignUp WRITE setIsSignUp NOTIFY isSignUpChanged)
    Q_PROPERTY(bool isAuthLoading READ isAuthLoading WRITE setIsAuthLoading NOTIFY isAuthLoadingChanged)
    Q_PROPERTY(QString authErrorMessage READ authErrorMessage WRITE setAuthErrorMessage NOTIFY authErrorMessageChanged)
    Q_PROPERTY(bool isFormValid READ isFormValid NOTIFY isFormValidChanged)
    Q_PROPERTY(bool isPasswordTooShort READ isPasswordTooShort NOTIFY isPasswordTooShortChanged)
    Q_PROPERTY(bool isPasswordMismatch READ isPasswordMismatch NOTIFY isPasswordMismatchChanged)

public:
    static constexpr int minimumPasswordLength = 6;

    struct Rules {
        bool startsInSignUp = false;
        // The e-mail must contain "@" and "."; otherwise any text counts.
        bool emailNeedsAddressShape = false;
        // A mode switch empties both password fields.
        bool modeSwitchClearsPasswords = false;
        // A successful request empties the fields.
        bool successClearsFields = false;
    };
    // The onboarding page: opens in sign-up mode, takes any e-mail text and
    // keeps what was typed.
    static Rules onboardingRules();
    // The settings pane: opens in sign-in mode, asks for an address shape
    // and empties the fields it no longer needs.
    static Rules settingsRules();

    // What a finished request reports to whoever started the form, even
    // when the form itself has gone by then.
    struct Outcome {
        bool succeeded = false;
        bool signUp = false;
        QString error; // the line shown; empty for a success or a cancelled request
        // For a success whose session is not kept after Cardora quits, the
        // first time since one was kept: what the user is told
        // (sessionNotKeptNotice).
        QString notice;
        // A success whose session was kept: such a notice shown goes.
        bool sessionKept = false;
    };
    using OutcomeHandler = std::function<void(const Outcome&)>;

    // The service may go away first (it is watched); the form then cancels.
    AccountFormViewModel(SupabaseService* account, Rules rules, QObject* parent = nullptr);

    QString email() const { return m_email; }
    QString password() const { return m_password; }
    QString confirmPassword() const { return m_confirmPassword; }
    bool isSignUp() const { return m_isSignUp; }
    bool isAuthLoading() const { return m_isAuthLoading; }
    QString authErrorMessage() const { return m_authErrorMessage; }

    void setEmail(const QString& value);
    void setPassword(const QString& value);
    void setConfirmPassword(const QString& value);
    void setIsSignUp(bool value);
    void setIsAuthLoading(bool value);
    void setAuthErrorMessage(const QString& value);

    static bool isFormValid(const QString& email, const QString& password, const QString& confirmPassword,
                            bool isSignUp, const Rules& rules);
    // The e-mail by the rules, a password of at least six user-perceived
    // characters and, when signing up, the same password twice.
    bool isFormValid() const;
    // Signing up with a password typed but shorter than six characters.
    bool isPasswordTooShort() const;
    // A confirmation typed that differs from the password.
    bool isPasswordMismatch() const;

    // Runs after every finished request; set by the form's owner.
    void setOutcomeHandler(OutcomeHandler handler) { m_outcomeHandler = std::move(handler); }

    // The submit button: nothing while the form is invalid or a request runs.
    void submit();
    // Return in a field: the same as the button.
    void submitOnReturn() { submit(); }
    // Signs in or up with the form's values; the result goes to the form
    // unless a newer request has started or the form has gone.
    QCoro::Task<void> performAuthentication();
    // Flips the mode and clears a shown error.
    void toggleMode();

    // The line the form shows for a refused request: an address not yet
    // confirmed reads as the backend's own reason, not as a network fault.
    static QString failureText(const AuthenticationError& error);
    // A sign-in or sign-out that holds only until Cardora quits, since the
    // file holding the session could not be read.
    static QString sessionNotKeptNotice(bool signedIn);

signals:
    void emailChanged();
    void passwordChanged();
    void confirmPasswordChanged();
    void isSignUpChanged();
    void isAuthLoadingChanged();
    void authErrorMessageChanged();
    void isFormValidChanged();
    void isPasswordTooShortChanged();
    void isPasswordMismatchChanged();

private:
    void finish(const Outcome& outcome);

    QPointer<SupabaseService> m_account;
    Rules m_rules;
    QString m_email;
    QString m_password;
    QString m_confirmPassword;
    bool m_isSignUp = false;
    bool m_isAuthLoading = false;
    QString m_authErrorMessage;
    OutcomeHandler m_outcomeHandler;
    // Identity of the latest request; older results are dropped.
    quint64 m_request = 0;
};

} // namespace cardora
