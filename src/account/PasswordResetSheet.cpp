/*
 * Builds the reset sheet, keeps it in step with the presenter's bindings and runs the request
 * behind it. A click goes to sendResetLink, which marks the sheet as loading and starts
 * performReset as a detached task; that task reports success through the message binding and
 * failure through the sheet's own error line. A change to the loading flag, the error or a binding
 * shows only after refresh has run.
 */
#include "account/PasswordResetSheet.h"

#include "account/SupabaseService.h"
#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"
#include "base/DetachedTask.h"
#include "base/Errors.h"

#include <QLabel>
#include <QLineEdit>

namespace cardora {

PasswordResetSheet::PasswordResetSheet(Binding<QString> email, Binding<QString> message, Binding<bool> isPresented,
                                       SupabaseService& service, QWidget* parent)
    : QDialog(parent), m_email(std::move(email)), m_message(std::move(message)),
      m_isPresented(std::move(isPresented)), m_service(&service)
{
    setObjectName(QStringLiteral("passwordResetSheet"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(380, 320);

    auto* column = layout::column(this, 24, QMargins(32, 32, 32, 32));
    column->addStretch(); // the column sits in the middle of the sheet

    auto* header = layout::column(nullptr, 8);
    header->addWidget(new SymbolLabel(QStringLiteral("envelope"), 32, Theme::label()), 0, Qt::AlignHCenter);
    header->addWidget(layout::text(QStringLiteral("Reset Password"), Theme::font(TextStyle::title3, QFont::DemiBold),
                                   Theme::label()),
                      0, Qt::AlignHCenter);
    header->addWidget(layout::wrappingText(QStringLiteral("Enter your email to receive a password reset link"),
                                           Theme::font(TextStyle::caption), Theme::secondaryLabel(), nullptr,
                                           Qt::AlignHCenter));
    column->addLayout(header);

    auto* form = layout::column(nullptr, 12);
    m_emailField = new QLineEdit;
    m_emailField->setObjectName(QStringLiteral("resetEmailField"));
    m_emailField->setPlaceholderText(QStringLiteral("Email address"));
    m_emailField->setFont(Theme::font(TextStyle::body));
    m_emailField->setStyleSheet(layout::roundedFieldStyle(8, 1, Theme::withOpacity(Theme::gray(), 0.3)));
    m_emailField->setText(m_email.value());
    // textEdited fires for the user's typing and not for setText, so refresh can write the field
    // without ending up here again.
    connect(m_emailField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_email.setValue(text);
        refresh();
    });
    form->addWidget(m_emailField);

    m_errorLine = layout::wrappingText({}, Theme::font(TextStyle::caption), Theme::red());
    m_errorLine->setObjectName(QStringLiteral("resetErrorLine"));
    form->addWidget(m_errorLine);
    m_successLine = layout::wrappingText({}, Theme::font(TextStyle::caption), Theme::green());
    m_successLine->setObjectName(QStringLiteral("resetSuccessLine"));
    form->addWidget(m_successLine);

    m_sendButton = new ChromelessButton(QStringLiteral("Send Reset Link"));
    m_sendButton->setObjectName(QStringLiteral("sendResetLinkButton"));
    m_sendButton->setFont(Theme::font(TextStyle::body, QFont::Medium));
    m_sendButton->setForeground(Theme::white());
    m_sendButton->setFillsWidth(true);
    m_sendButton->setPadding(QMargins(0, 12, 0, 12));
    m_sendButton->setRadius(12);
    m_sendButton->setSpacing(8);
    connect(m_sendButton, &QAbstractButton::clicked, this, &PasswordResetSheet::sendResetLink);
    form->addWidget(m_sendButton);
    column->addLayout(form);

    auto* cancelButton = new ChromelessButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setFont(Theme::font(TextStyle::subheadline));
    cancelButton->setForeground(Theme::secondaryLabel());
    connect(cancelButton, &QAbstractButton::clicked, this, &PasswordResetSheet::cancel);
    column->addWidget(cancelButton, 0, Qt::AlignHCenter);
    column->addStretch();

    // Has to come last: refresh uses the field, both lines and the button, and hides the two lines
    // while they are empty.
    refresh();
}

void PasswordResetSheet::sendResetLink()
{
    // The button is disabled in both cases, but this method is public and can be called directly.
    // The loading check keeps a second request from starting beside the first.
    if (m_isLoading || !canSend(m_email.value()))
        return;
    m_isLoading = true;
    m_errorMessage.clear();
    m_message.setValue(QString());
    refresh();
    // Started after the state is set, because a QCoro task runs at once up to its first suspension
    // and may even finish here; setting the loading flag afterwards would then leave it on.
    startDetached(performReset(), QStringLiteral("Password reset"));
}

QCoro::Task<void> PasswordResetSheet::performReset()
{
    // What is needed after the wait is copied into the coroutine first: the sheet, and its members
    // with it, can be destroyed while the request runs.
    QPointer<PasswordResetSheet> self(this);
    // The presenter's bindings stay usable when the sheet has closed meanwhile.
    const Binding<QString> message = m_message;
    const QString email = m_email.value();
    QPointer<SupabaseService> service = m_service;
    QString failure;
    bool succeeded = false;
    // With no service there is nobody to ask. The flag makes the end of this method stop the
    // loading state without showing an error.
    bool cancelled = !service;
    if (!cancelled) {
        try {
            co_await service->resetPassword(email);
            succeeded = true;
        } catch (const std::exception& error) {
            failure = describeError(error);
        }
    }
    // Stands before the check of self, so the presenter learns of the success even when the sheet
    // is gone.
    if (succeeded)
        message.setValue(QStringLiteral("Reset link sent! Check your email."));
    // A failure is dropped with the sheet, whose error line is the only place for it.
    if (!self)
        co_return;
    self->m_isLoading = false;
    if (!succeeded && !cancelled)
        self->m_errorMessage = failure;
    self->refresh();
}

void PasswordResetSheet::cancel()
{
    // Only writes the binding; unlike reject, it does not close the dialog itself.
    m_isPresented.setValue(false);
}

void PasswordResetSheet::reject()
{
    // Closing by the window system or Escape ends the presentation too.
    m_isPresented.setValue(false);
    QDialog::reject();
}

void PasswordResetSheet::refresh()
{
    const QString email = m_email.value();
    // Compared first because setText moves the cursor to the end, which would disturb typing in
    // the middle of the address.
    if (m_emailField->text() != email)
        m_emailField->setText(email);
    m_errorLine->setText(m_errorMessage);
    m_errorLine->setVisible(!m_errorMessage.isEmpty());
    const QString message = m_message.value();
    m_successLine->setText(message);
    m_successLine->setVisible(!message.isEmpty());
    const bool sendable = canSend(email);
    m_sendButton->setBusy(m_isLoading);
    // For "ann" the button is grey and disabled, for "ann@x" black and enabled. During a request
    // it keeps its black fill but is busy and disabled.
    m_sendButton->setEnabled(!m_isLoading && sendable);
    m_sendButton->setFill(sendable ? Theme::black() : Theme::gray());
}

} // namespace cardora
