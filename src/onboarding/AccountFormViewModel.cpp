/*
 * Keeps the fields of an e-mail and password form and turns a valid form into a sign-in or sign-up
 * request. Setters store a value and announce the derived flags, which are computed on demand from
 * the fields and the rules. submit() starts a detached coroutine that copies what it needs before
 * it first suspends, waits for the service and for the session to be stored, then passes an
 * outcome to finish(), or straight to the outcome handler when the form has been destroyed. A
 * request counter lets the result of an older request be dropped.
 */
#include "onboarding/AccountFormViewModel.h"

#include "account/AuthenticationError.h"
#include "account/SupabaseService.h"
#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "base/NotifyingSetter.h"

namespace cardora {

AccountFormViewModel::Rules AccountFormViewModel::onboardingRules()
{
    // The other rules stay false, so any non-empty e-mail passes and neither a mode switch nor a
    // success touches the fields.
    Rules rules;
    rules.startsInSignUp = true;
    return rules;
}

AccountFormViewModel::Rules AccountFormViewModel::settingsRules()
{
    Rules rules;
    rules.emailNeedsAddressShape = true;
    rules.modeSwitchClearsPasswords = true;
    rules.successClearsFields = true;
    return rules;
}

AccountFormViewModel::AccountFormViewModel(SupabaseService* account, Rules rules, QObject* parent)
    : QObject(parent), m_account(account), m_rules(rules), m_isSignUp(rules.startsInSignUp)
{
}

void AccountFormViewModel::setEmail(const QString& value)
{
    assignAndNotify(this, m_email, value, &AccountFormViewModel::emailChanged);
    // Derived signals go out on every call, even for an unchanged value, so listeners must
    // tolerate repeats.
    emit isFormValidChanged();
}

void AccountFormViewModel::setPassword(const QString& value)
{
    assignAndNotify(this, m_password, value, &AccountFormViewModel::passwordChanged);
    emit isFormValidChanged();
    emit isPasswordTooShortChanged();
    // The mismatch compares both password fields, so an edit to either one has to announce it.
    emit isPasswordMismatchChanged();
}

void AccountFormViewModel::setConfirmPassword(const QString& value)
{
    assignAndNotify(this, m_confirmPassword, value, &AccountFormViewModel::confirmPasswordChanged);
    emit isFormValidChanged();
    emit isPasswordMismatchChanged();
}

void AccountFormViewModel::setIsSignUp(bool value)
{
    assignAndNotify(this, m_isSignUp, value, &AccountFormViewModel::isSignUpChanged);
    emit isFormValidChanged();
    // The length hint depends on the mode and must be announced here; the mismatch test ignores
    // the mode and needs no signal.
    emit isPasswordTooShortChanged();
}

void AccountFormViewModel::setIsAuthLoading(bool value)
{
    assignAndNotify(this, m_isAuthLoading, value, &AccountFormViewModel::isAuthLoadingChanged);
}

void AccountFormViewModel::setAuthErrorMessage(const QString& value)
{
    assignAndNotify(this, m_authErrorMessage, value, &AccountFormViewModel::authErrorMessageChanged);
}

bool AccountFormViewModel::isFormValid(const QString& email, const QString& password, const QString& confirmPassword,
                                       bool isSignUp, const Rules& rules)
{
    if (email.isEmpty())
        return false;
    if (rules.emailNeedsAddressShape && (!email.contains(u'@') || !email.contains(u'.')))
        return false;
    if (graphemes::count(password) < minimumPasswordLength)
        return false;
    // Signing in ignores the confirmation, so text left there from sign-up mode cannot block the
    // button.
    return !isSignUp || confirmPassword == password;
}

bool AccountFormViewModel::isFormValid() const
{
    return isFormValid(m_email, m_password, m_confirmPassword, m_isSignUp, m_rules);
}

bool AccountFormViewModel::isPasswordTooShort() const
{
    // An empty password gives no hint although the form is invalid, so an untouched form shows no
    // complaint.
    return m_isSignUp && !m_password.isEmpty() && graphemes::count(m_password) < minimumPasswordLength;
}

bool AccountFormViewModel::isPasswordMismatch() const
{
    return !m_confirmPassword.isEmpty() && m_confirmPassword != m_password;
}

void AccountFormViewModel::submit()
{
    if (!isFormValid() || m_isAuthLoading)
        return;
    // The flag goes up before the coroutine starts, so a second submit() during the request stops
    // at the check above.
    setIsAuthLoading(true);
    setAuthErrorMessage(QString());
    startDetached(performAuthentication(), QStringLiteral("Authentication"));
}

QString AccountFormViewModel::failureText(const AuthenticationError& error)
{
    // Without a message from the backend this code falls through to the general description, so
    // the line is not left blank.
    if (error.code() == QLatin1String("email_not_confirmed") && !error.message().isEmpty())
        return error.message();
    return error.description();
}

QString AccountFormViewModel::sessionNotKeptNotice(bool signedIn)
{
    return signedIn ? QStringLiteral("You are signed in for this session only: the stored sign-in could not be "
                                     "read, so this one will not be kept when Cardora quits.")
                    : QStringLiteral("You are signed out for this session only: the stored sign-in could not be "
                                     "read, so it will be used again when Cardora restarts.");
}

QCoro::Task<void> AccountFormViewModel::performAuthentication()
{
    QPointer<AccountFormViewModel> self(this);
    // Each run takes its own number. If a later run raises the counter from 1 to 2, run 1 finds a
    // mismatch when it resumes and reports to neither the form nor the handler.
    const quint64 request = ++m_request;
    // Copied now because the member disappears with the form, while the outcome must still be
    // delivered.
    const OutcomeHandler handler = m_outcomeHandler;
    Outcome outcome;
    outcome.signUp = m_isSignUp;
    const QString email = m_email;
    const QString password = m_password;
    QPointer<SupabaseService> service = m_account;
    if (service) {
        try {
            if (outcome.signUp)
                co_await service->signUp(email, password);
            else
                co_await service->signIn(email, password);
            outcome.succeeded = true;
            // The action ends once the session is kept: the desktop's
            // keyring may first ask for a password in a window of its own.
            if (service)
                co_await service->sessionStored();
            // The service can vanish during each wait, so the weak pointer is tested again after
            // every co_await.
            if (service && service->isAuthenticated() && service->firstSessionChangeNotKept())
                outcome.notice = sessionNotKeptNotice(true);
            outcome.sessionKept = service && service->lastSessionChangeKept();
        } catch (const AuthenticationError& error) {
            outcome.error = failureText(error);
        } catch (const std::exception& error) {
            outcome.error = describeError(error);
        }
    }
    // Without a service the request ends as if cancelled: no line to show.
    if (self && self->m_request == request)
        self->finish(outcome);
    else if (!self && handler)
        handler(outcome);
}

void AccountFormViewModel::finish(const Outcome& outcome)
{
    // Loading ends for every outcome, including a cancelled one; otherwise submit() would refuse
    // all later attempts.
    setIsAuthLoading(false);
    if (outcome.succeeded) {
        if (m_rules.successClearsFields) {
            setEmail(QString());
            setPassword(QString());
            setConfirmPassword(QString());
        }
    } else {
        setAuthErrorMessage(outcome.error);
    }
    // Called last, so the handler sees the form in its final state.
    if (m_outcomeHandler)
        m_outcomeHandler(outcome);
}

void AccountFormViewModel::toggleMode()
{
    // The e-mail is kept in both rule sets; only the password fields may be emptied below.
    setIsSignUp(!m_isSignUp);
    setAuthErrorMessage(QString());
    if (m_rules.modeSwitchClearsPasswords) {
        setPassword(QString());
        setConfirmPassword(QString());
    }
}

} // namespace cardora
