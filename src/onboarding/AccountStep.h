#pragma once

#include "onboarding/AccountFormViewModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;

namespace cardora {

class ChromelessButton;
class OnboardingViewModel;
class SupabaseService;

// The onboarding page to create an account or sign in. Its outcome is the
// view model's accountCreated, which follows the account service's signed-in
// state while the page is shown; the page never moves the onboarding on.
class AccountStep : public QWidget {
    Q_OBJECT
public:
    static constexpr int minimumPasswordLength = AccountFormViewModel::minimumPasswordLength;

    AccountStep(OnboardingViewModel& viewModel, SupabaseService& account, QWidget* parent = nullptr);

    // All fields filled: an e-mail (any text), a password of at least six
    // user-perceived characters, and in sign-up mode the same confirmation.
    static bool isFormValid(const QString& email, const QString& password, const QString& confirmPassword,
                            bool isSignUp);
    bool isFormValid() const;

    void refreshAccountState();
    void toggleMode();
    void beginSubmit();

    bool isSignUp() const { return m_form->isSignUp(); }
    bool isAuthLoading() const { return m_form->isAuthLoading(); }
    std::optional<QString> authError() const;
    AccountFormViewModel& form() const { return *m_form; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showAccountCreated(bool created);
    void updateForm();
    QWidget* buildForm();

    QPointer<OnboardingViewModel> m_viewModel;
    QPointer<SupabaseService> m_account;
    AccountFormViewModel* m_form;

    QWidget* m_success;
    QWidget* m_formBlocks;
    QLineEdit* m_emailField = nullptr;
    QLineEdit* m_passwordField = nullptr;
    QLineEdit* m_confirmField = nullptr;
    QWidget* m_confirmGroup = nullptr;
    QLabel* m_shortPasswordHint = nullptr;
    QLabel* m_mismatchHint = nullptr;
    QLabel* m_errorLabel = nullptr;
    ChromelessButton* m_submitButton = nullptr;
    ChromelessButton* m_modeButton = nullptr;
};

} // namespace cardora
