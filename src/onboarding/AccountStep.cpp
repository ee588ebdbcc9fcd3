#include "onboarding/AccountStep.h"

#include "account/SupabaseService.h"
#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/Graphemes.h"
#include "base/Log.h"
#include "controls/ChromelessButton.h"
#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "onboarding/OnboardingButtonStyle.h"
#include "onboarding/OnboardingSuccessView.h"
#include "onboarding/OnboardingViewModel.h"

#include <QLineEdit>

namespace cardora {

namespace {

QLineEdit* formField(const QString& name, const QString& placeholder, bool secure)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setFont(Theme::font(TextStyle::body));
    if (secure)
        field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("QLineEdit { padding: 12px; background: %1; border: 1px solid %2; "
                                        "border-radius: 12px; }")
                             .arg(Theme::css(Theme::textBackground()), Theme::css(Theme::withOpacity(Theme::gray(), 0.3))));
    return field;
}

QWidget* fieldGroup(const QString& label, QLineEdit* field, QLabel* hint)
{
    auto* group = new QWidget;
    auto* column = layout::column(group, 4);
    column->addWidget(layout::text(label, Theme::font(TextStyle::caption), Theme::secondaryLabel()));
    column->addWidget(field);
    if (hint)
        column->addWidget(hint);
    return group;
}

} // namespace

AccountStep::AccountStep(OnboardingViewModel& viewModel, SupabaseService& account, QWidget* parent)
    : QWidget(parent), m_viewModel(&viewModel), m_account(&account)
{
    setObjectName(QStringLiteral("accountStep"));
    auto* content = new QWidget;
    auto* column = layout::column(content, 24);
    column->addSpacing(20);

    m_success = layout::container();
    m_success->setObjectName(QStringLiteral("accountSuccess"));
    layout::column(m_success, 0, QMargins(32, 0, 32, 0))
        ->addWidget(new OnboardingSuccessView(QStringLiteral("Account Ready"),
                                              QStringLiteral("You're signed in and ready to use AI features.")));
    column->addWidget(m_success);

    m_formBlocks = buildForm();
    column->addWidget(m_formBlocks);
    column->addStretch(1);
    layout::column(this, 0)->addWidget(layout::verticalScroll(content, true));

    connect(&viewModel, &OnboardingViewModel::accountCreatedChanged, this,
            [this](bool created) { showAccountCreated(created); });
    // The service announces a sign-in a moment after the request returns;
    // the page follows it, so a successful sign-in always shows.
    connect(&account, &SupabaseService::isAuthenticatedChanged, this, [this](bool authenticated) {
        if (authenticated && m_viewModel)
            m_viewModel->setAccountCreated(true);
    });
    showAccountCreated(viewModel.accountCreated());
    updateForm();
}

QWidget* AccountStep::buildForm()
{
    auto* blocks = new QWidget;
    blocks->setObjectName(QStringLiteral("accountForm"));
    auto* outer = layout::column(blocks, 24);

    auto* heading = layout::column(nullptr, 16, QMargins(32, 0, 32, 0));
    heading->addWidget(new SymbolLabel(QStringLiteral("person.circle.fill"), 60, colorFromHex(QStringLiteral("1f2937"))),
                       0, Qt::AlignHCenter);
    QLabel* title = layout::text(QStringLiteral("Set Up Your Account"), Theme::font(TextStyle::title, QFont::Bold),
                                 Theme::label());
    title->setObjectName(QStringLiteral("accountTitle"));
    heading->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* intro = layout::wrappingText(QStringLiteral("Create an account to unlock AI-powered flashcard generation."),
                                         Theme::font(TextStyle::body), Theme::secondaryLabel(), nullptr,
                                         Qt::AlignHCenter);
    intro->setObjectName(QStringLiteral("accountIntro"));
    intro->setContentsMargins(40, 0, 40, 0);
    heading->addWidget(intro);
    outer->addLayout(heading);

    auto* form = layout::column(nullptr, 20, QMargins(80, 0, 80, 0));
    auto* fields = layout::column(nullptr, 16);
    m_emailField = formField(QStringLiteral("emailField"), QStringLiteral("Enter your email"), false);
    m_passwordField = formField(QStringLiteral("passwordField"), QStringLiteral("Enter your password"), true);
    m_confirmField = formField(QStringLiteral("confirmPasswordField"), QStringLiteral("Confirm your password"), true);
    m_shortPasswordHint = layout::text(QStringLiteral("Password must be at least 6 characters"),
                                       Theme::font(TextStyle::caption2), Theme::red());
    m_shortPasswordHint->setObjectName(QStringLiteral("shortPasswordHint"));
    m_mismatchHint = layout::text(QStringLiteral("Passwords don't match"), Theme::font(TextStyle::caption2),
                                  Theme::red());
    m_mismatchHint->setObjectName(QStringLiteral("mismatchHint"));
    fields->addWidget(fieldGroup(QStringLiteral("Email"), m_emailField, nullptr));
    fields->addWidget(fieldGroup(QStringLiteral("Password"), m_passwordField, m_shortPasswordHint));
    m_confirmGroup = fieldGroup(QStringLiteral("Confirm Password"), m_confirmField, m_mismatchHint);
    fields->addWidget(m_confirmGroup);
    form->addLayout(fields);
    for (QLineEdit* field : {m_emailField, m_passwordField, m_confirmField})
        connect(field, &QLineEdit::textChanged, this, &AccountStep::updateForm);

    m_errorLabel = layout::wrappingText({}, Theme::font(TextStyle::caption), Theme::red(), nullptr, Qt::AlignHCenter);
    m_errorLabel->setObjectName(QStringLiteral("authError"));
    form->addWidget(m_errorLabel);

    m_submitButton = new ChromelessButton;
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    applyPrimaryButtonStyle(m_submitButton, false);
    m_submitButton->setFillsWidth(true);
    m_submitButton->setSpacing(8);
    connect(m_submitButton, &QAbstractButton::clicked, this, &AccountStep::beginSubmit);
    form->addWidget(m_submitButton);

    m_modeButton = new ChromelessButton;
    m_modeButton->setObjectName(QStringLiteral("modeToggleButton"));
    m_modeButton->setFont(Theme::font(TextStyle::subheadline));
    m_modeButton->setForeground(Theme::blue());
    connect(m_modeButton, &QAbstractButton::clicked, this, &AccountStep::toggleMode);
    form->addWidget(m_modeButton, 0, Qt::AlignHCenter);
    outer->addLayout(form);
    return blocks;
}

void AccountStep::showAccountCreated(bool created)
{
    m_success->setVisible(created);
    m_formBlocks->setVisible(!created);
}

void AccountStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refreshAccountState();
}

void AccountStep::refreshAccountState()
{
    if (m_viewModel && m_account)
        m_viewModel->setAccountCreated(m_account->isAuthenticated());
}

bool AccountStep::isFormValid(const QString& email, const QString& password, const QString& confirmPassword,
                              bool isSignUp)
{
    if (email.isEmpty() || password.isEmpty() || graphemes::count(password) < minimumPasswordLength)
        return false;
    return !isSignUp || confirmPassword == password;
}

bool AccountStep::isFormValid() const
{
    return isFormValid(m_emailField->text(), m_passwordField->text(), m_confirmField->text(), m_isSignUp);
}

void AccountStep::updateForm()
{
    const QString password = m_passwordField->text();
    const QString confirmation = m_confirmField->text();
    m_shortPasswordHint->setVisible(m_isSignUp && !password.isEmpty()
                                    && graphemes::count(password) < minimumPasswordLength);
    m_confirmGroup->setVisible(m_isSignUp);
    m_mismatchHint->setVisible(!confirmation.isEmpty() && confirmation != password);
    m_errorLabel->setText(m_authError.value_or(QString()));
    m_errorLabel->setVisible(m_authError.has_value());
    m_submitButton->setText(m_isSignUp ? QStringLiteral("Create Account") : QStringLiteral("Sign In"));
    m_submitButton->setBusy(m_isAuthLoading);
    setPrimaryButtonEnabled(m_submitButton, false, isFormValid() && !m_isAuthLoading);
    m_modeButton->setText(m_isSignUp ? QStringLiteral("Already have an account? Sign in")
                                     : QStringLiteral("Don't have an account? Sign up"));
    m_modeButton->updateGeometry();
    m_submitButton->updateGeometry();
}

void AccountStep::toggleMode()
{
    m_isSignUp = !m_isSignUp;
    m_authError.reset();
    updateForm();
}

void AccountStep::beginSubmit()
{
    if (!isFormValid() || m_isAuthLoading || !m_account)
        return;
    m_isAuthLoading = true;
    m_authError.reset();
    updateForm();
    startDetached(submit(this, m_viewModel, m_account, m_isSignUp, m_emailField->text(), m_passwordField->text()),
                  QStringLiteral("Account request"));
}

// The request outlives its page: a success still reaches the view model,
// the page's own state only while the page is there.
QCoro::Task<void> AccountStep::submit(QPointer<AccountStep> page, QPointer<OnboardingViewModel> viewModel,
                                      QPointer<SupabaseService> account, bool isSignUp, QString email,
                                      QString password)
{
    std::optional<QString> failure;
    try {
        if (isSignUp)
            co_await account->signUp(email, password);
        else
            co_await account->signIn(email, password);
    } catch (const std::exception& error) {
        failure = describeError(error);
    }
    if (failure) {
        if (page)
            page->handleAuthError(*failure);
        else
            logLine(QStringLiteral("❌ Auth error: ") + *failure);
        co_return;
    }
    if (page) {
        page->handleAuthSuccess();
    } else if (viewModel && account && account->isAuthenticated()) {
        viewModel->setAccountCreated(true);
    }
}

void AccountStep::handleAuthSuccess()
{
    if (m_viewModel && m_account)
        m_viewModel->setAccountCreated(m_account->isAuthenticated());
    m_isAuthLoading = false;
    updateForm();
    logLine(QStringLiteral("✅ Account ") + (m_isSignUp ? QStringLiteral("created") : QStringLiteral("signed in"))
            + QStringLiteral(" successfully"));
}

void AccountStep::handleAuthError(const QString& description)
{
    m_isAuthLoading = false;
    m_authError = description;
    updateForm();
    logLine(QStringLiteral("❌ Auth error: ") + description);
}

} // namespace cardora
