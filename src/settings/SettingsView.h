#pragma once

#include "settings/SettingsCategory.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QWindow;

namespace cardora {

class PasswordResetSheet;
class SupabaseService;

// The settings window's root view. It holds the state of its pages that
// must survive switching categories (the account form, the reset sheet's
// address and success line, the saved-message toast) and shows the page of
// the selected category.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static inline const QString windowTitle = QStringLiteral("Cardora - Settings");

    // service: the account service; the shared one, fetched on first use, when null.
    explicit SettingsView(QWidget* parent = nullptr, SupabaseService* service = nullptr);
    ~SettingsView() override;

    // ---- pages
    SettingsCategory category() const { return m_category; }
    void showCategory(SettingsCategory category);
    QWidget* currentPage() const { return m_page; }

    SupabaseService* supabaseService();

    // ---- state of the account page and its sheet
    QString email() const { return m_email; }
    QString password() const { return m_password; }
    QString confirmPassword() const { return m_confirmPassword; }
    QString authErrorMessage() const { return m_authErrorMessage; }
    QString resetEmail() const { return m_resetEmail; }
    QString resetMessage() const { return m_resetMessage; }
    QString savedMessage() const { return m_savedMessage; }
    bool isSignUp() const { return m_isSignUp; }
    bool isAuthLoading() const { return m_isAuthLoading; }
    bool showingResetPassword() const { return m_showingResetPassword; }
    bool showingSaved() const { return m_showingSaved; }

    void setEmail(const QString& value);
    void setPassword(const QString& value);
    void setConfirmPassword(const QString& value);
    void setResetEmail(const QString& value);
    void setResetMessage(const QString& value);
    // True presents the reset sheet (a fresh one); false closes it.
    void setShowingResetPassword(bool showing);
    PasswordResetSheet* passwordResetSheet() const;

    // ---- account operations
    bool isFormValid() const;
    void submitAccountForm();
    void submitOnReturn();
    QCoro::Task<void> performAuthentication();
    void toggleAuthMode();
    void showPasswordReset();
    void signOutButtonAction();
    QCoro::Task<void> performSignOut();

    // Shows the toast with the message, and hides it again 3.0 s later.
    void showSavedMessage(const QString& message);
    static constexpr int savedMessageMs = 3000;
    // How long the toast stays (tests shorten it).
    void setSavedMessageDelay(int ms) { m_savedMessageDelayMs = ms; }

    // Reloads the account profile when the settings window becomes the key window.
    void refreshAccountOnKeyWindow(QWindow* window);

signals:
    void stateChanged();
    void categoryChanged(SettingsCategory category);

private:
    void handleAuthSuccess();
    void handleAuthError(const QString& message);
    void changed();

    QPointer<SupabaseService> m_supabaseService;
    bool m_serviceConnected = false;

    SettingsCategory m_category = SettingsCategory::account;
    QWidget* m_detail = nullptr;
    QPointer<QWidget> m_page;
    QPointer<PasswordResetSheet> m_resetSheet;

    QString m_email;
    QString m_password;
    QString m_confirmPassword;
    QString m_authErrorMessage;
    QString m_resetEmail;
    QString m_resetMessage;
    QString m_savedMessage;
    bool m_isSignUp = false;
    bool m_isAuthLoading = false;
    bool m_showingResetPassword = false;
    bool m_showingSaved = false;
    int m_savedMessageDelayMs = savedMessageMs;
};

} // namespace cardora
