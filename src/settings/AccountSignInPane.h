#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

namespace cardora {

class ChromelessButton;
class SettingsView;

// The account form shown while signed out: sign-in or sign-up mode, its
// fields, error line, submit button and links. Its state lives in the
// settings view.
class AccountSignInPane : public QWidget {
    Q_OBJECT
public:
    explicit AccountSignInPane(SettingsView* settings, QWidget* parent = nullptr);

    static constexpr int minimumPasswordLength = 6;

private:
    QWidget* fieldGroup(const QString& label, QLineEdit* field, QLabel* extraLine = nullptr);
    void refresh();

    SettingsView* m_settings;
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
