#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace cardora {

class AccountFormViewModel;
class ChromelessButton;
class SettingsViewModel;

// The account form shown while signed out: sign-in or sign-up mode, its
// fields, error line, submit button and links. Its state lives in the
// settings view model's account form.
class AccountSignInPane : public QWidget {
    Q_OBJECT
public:
    explicit AccountSignInPane(SettingsViewModel& model, QWidget* parent = nullptr);

private:
    QWidget* fieldGroup(const QString& label, QLineEdit* field, QLabel* extraLine = nullptr);
    void showMode(bool signUp);
    void showSubmit();

    AccountFormViewModel* m_form;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLineEdit* m_emailField;
    QLineEdit* m_passwordField;
    QLineEdit* m_confirmField;
    QWidget* m_confirmGroup;
    QLabel* m_shortPasswordLine;
    QLabel* m_errorLine;
    ChromelessButton* m_submitButton;
    QLabel* m_modePrompt;
    ChromelessButton* m_modeButton;
    ChromelessButton* m_forgotButton;
};

} // namespace cardora
