#include "settings/SettingsView.h"

#include "account/AuthenticationError.h"
#include "account/PasswordResetSheet.h"
#include "account/SupabaseService.h"
#include "anki/QuizletImportView.h"
#include "controls/Animations.h"
#include "base/Graphemes.h"
#include "controls/Layout.h"
#include "base/Errors.h"
#include "settings/AccountPage.h"

#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

namespace cardora {

SettingsView::SettingsView(QWidget* parent, SupabaseService* service)
    : QWidget(parent), m_supabaseService(service)
{
    setObjectName(QStringLiteral("settingsView"));
    auto* row = layout::row(this, 0);
    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("settingsDetail"));
    m_detail->setAutoFillBackground(true);
    QPalette colours = m_detail->palette();
    colours.setColor(QPalette::Window, Theme::controlBackground());
    m_detail->setPalette(colours);
    layout::column(m_detail, 0);
    row->addWidget(m_detail, 1);

    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, &SettingsView::refreshAccountOnKeyWindow);
    showCategory(m_category);
}

SettingsView::~SettingsView()
{
    if (m_resetSheet)
        delete m_resetSheet.data();
}

void SettingsView::showCategory(SettingsCategory category)
{
    const bool sameKind = m_page && category == m_category;
    m_category = category;
    if (sameKind)
        return;
    // Leaving a page discards it and its own state; what must survive lives here.
    if (m_page)
        delete m_page.data();
    switch (category) {
    case SettingsCategory::quizletImport: m_page = new QuizletImportView; break;
    case SettingsCategory::account: m_page = new AccountPage(this); break;
    }
    m_detail->layout()->addWidget(m_page);
    emit categoryChanged(category);
}

SupabaseService* SettingsView::supabaseService()
{
    if (!m_supabaseService && !m_serviceConnected)
        m_supabaseService = &SupabaseService::shared();
    if (m_supabaseService && !m_serviceConnected) {
        m_serviceConnected = true;
        connect(m_supabaseService, &SupabaseService::isAuthenticatedChanged, this, &SettingsView::stateChanged);
        connect(m_supabaseService, &SupabaseService::userProfileChanged, this, &SettingsView::stateChanged);
    }
    return m_supabaseService;
}

void SettingsView::changed()
{
    emit stateChanged();
}

void SettingsView::setEmail(const QString& value)
{
    if (value == m_email)
        return;
    m_email = value;
    changed();
}

void SettingsView::setPassword(const QString& value)
{
    if (value == m_password)
        return;
    m_password = value;
    changed();
}

void SettingsView::setConfirmPassword(const QString& value)
{
    if (value == m_confirmPassword)
        return;
    m_confirmPassword = value;
    changed();
}

void SettingsView::setResetEmail(const QString& value)
{
    if (value == m_resetEmail)
        return;
    m_resetEmail = value;
    changed();
}

void SettingsView::setResetMessage(const QString& value)
{
    if (value == m_resetMessage)
        return;
    m_resetMessage = value;
    changed();
}

void SettingsView::setShowingResetPassword(bool showing)
{
    if (showing == m_showingResetPassword)
        return;
    m_showingResetPassword = showing;
    if (showing) {
        QPointer<SettingsView> self(this);
        Binding<QString> email{[self] { return self ? self->m_resetEmail : QString(); },
                               [self](const QString& value) {
                                   if (self)
                                       self->setResetEmail(value);
                               }};
        Binding<QString> message{[self] { return self ? self->m_resetMessage : QString(); },
                                 [self](const QString& value) {
                                     if (self)
                                         self->setResetMessage(value);
                                 }};
        Binding<bool> presented{[self] { return self && self->m_showingResetPassword; },
                                [self](const bool& value) {
                                    if (self)
                                        self->setShowingResetPassword(value);
                                }};
        // A plain window-modal dialog: on X11 the sheet flag would make it a
        // drawer, which window managers show as a utility window.
        m_resetSheet = new PasswordResetSheet(email, message, presented, supabaseService(), this);
        m_resetSheet->open();
    } else if (m_resetSheet) {
        PasswordResetSheet* sheet = m_resetSheet;
        m_resetSheet = nullptr;
        sheet->hide();
        sheet->deleteLater();
    }
    changed();
}

PasswordResetSheet* SettingsView::passwordResetSheet() const
{
    return m_resetSheet;
}

bool SettingsView::isFormValid() const
{
    if (!m_email.contains(u'@') || !m_email.contains(u'.'))
        return false;
    if (graphemes::count(m_password) < 6)
        return false;
    if (m_isSignUp && m_password != m_confirmPassword)
        return false;
    return true;
}

void SettingsView::submitAccountForm()
{
    if (!isFormValid())
        return;
    m_isAuthLoading = true;
    m_authErrorMessage.clear();
    changed();
    performAuthentication();
}

void SettingsView::submitOnReturn()
{
    if (!isFormValid() || m_isAuthLoading)
        return;
    submitAccountForm();
}

QCoro::Task<void> SettingsView::performAuthentication()
{
    QPointer<SettingsView> self(this);
    const bool signUp = m_isSignUp;
    const QString email = m_email;
    const QString password = m_password;
    QPointer<SupabaseService> service = supabaseService();
    if (!service) {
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
    if (!self)
        co_return;
    if (succeeded)
        handleAuthSuccess();
    else
        handleAuthError(failure);
}

void SettingsView::handleAuthSuccess()
{
    m_isAuthLoading = false;
    m_email.clear();
    m_password.clear();
    m_confirmPassword.clear();
    changed();
}

void SettingsView::handleAuthError(const QString& message)
{
    m_isAuthLoading = false;
    m_authErrorMessage = message;
    changed();
}

void SettingsView::toggleAuthMode()
{
    m_isSignUp = !m_isSignUp;
    m_authErrorMessage.clear();
    m_password.clear();
    m_confirmPassword.clear();
    changed();
}

void SettingsView::showPasswordReset()
{
    setShowingResetPassword(true);
}

void SettingsView::signOutButtonAction()
{
    performSignOut();
}

QCoro::Task<void> SettingsView::performSignOut()
{
    QPointer<SettingsView> self(this);
    QPointer<SupabaseService> service = supabaseService();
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

void SettingsView::showSavedMessage(const QString& message)
{
    m_savedMessage = message;
    m_showingSaved = true;
    changed();
    QTimer::singleShot(m_savedMessageDelayMs, this, [this] {
        m_showingSaved = false;
        changed();
    });
}

void SettingsView::refreshAccountOnKeyWindow(QWindow* window)
{
    if (!window || window->title() != windowTitle)
        return;
    QPointer<SupabaseService> service = supabaseService();
    if (!service)
        return;
    [](QPointer<SupabaseService> target) -> QCoro::Task<void> {
        if (target)
            co_await target->loadUserProfile();
    }(service);
}

} // namespace cardora
