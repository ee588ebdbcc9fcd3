#pragma once

#include "controls/Binding.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

class QLabel;
class QLineEdit;

namespace cardora {

class ChromelessButton;
class SupabaseService;

// The sheet in which a signed-out user asks for a password-reset e-mail. The
// address and the success line belong to its presenter (bindings), so they
// outlast the sheet; the running request and its error are the sheet's own.
// An account service that has gone away cancels the request.
class PasswordResetSheet : public QDialog {
    Q_OBJECT
public:
    PasswordResetSheet(Binding<QString> email, Binding<QString> message, Binding<bool> isPresented,
                       SupabaseService& service, QWidget* parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    QString errorMessage() const { return m_errorMessage; }

    void sendResetLink();
    QCoro::Task<void> performReset();
    void cancel();

    static bool canSend(const QString& email) { return email.contains(u'@'); }

    // Closing by Escape or the window system ends the presentation too.
    void reject() override;

    // Shows the bound values again; the presenter calls it when they change.
    void refresh();

private:
    Binding<QString> m_email;
    Binding<QString> m_message;
    Binding<bool> m_isPresented;
    QPointer<SupabaseService> m_service;
    bool m_isLoading = false;
    QString m_errorMessage;

    QLineEdit* m_emailField = nullptr;
    QLabel* m_errorLine = nullptr;
    QLabel* m_successLine = nullptr;
    ChromelessButton* m_sendButton = nullptr;
};

} // namespace cardora
