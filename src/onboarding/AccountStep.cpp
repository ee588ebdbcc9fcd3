/*
 * Builds the onboarding page for creating an account or signing in, and swaps its form for a
 * success panel once the view model reports an account. The text fields push their content into
 * the form view model, whose signals lead back to updateForm(), which redraws hints, error line
 * and buttons from that state. A request's result reaches the onboarding view model through an
 * outcome handler that holds weak pointers and not the page. The account flag is also set when the
 * service announces a sign-in and is read again on each showing; the visible panel follows that
 * flag alone.
 */
#include "onboarding/AccountStep.h"

#include "account/SupabaseService.h"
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

// The field is returned without a parent, so the caller must put it into a layout, which then
// gives it an owner.
QLineEdit* formField(const QString& name, const QString& placeholder, bool secure)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setFont(Theme::font(TextStyle::body));
    if (secure)
        field->setEchoMode(QLineEdit::Password);
    // Both colours are filled in by one two-argument arg() call, so the text of the first is not
    // searched for placeholders.
    field->setStyleSheet(QStringLiteral("QLineEdit { padding: 12px; background: %1; border: 1px solid %2; "
                                        "border-radius: 12px; }")
                             .arg(Theme::css(Theme::textBackground()), Theme::css(Theme::withOpacity(Theme::gray(), 0.3))));
    return field;
}

// The hint may be null. When given, it sits inside the group, so hiding the group hides the hint
// whatever its own visibility.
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
    : QWidget(parent), m_viewModel(&viewModel), m_account(&account),
      m_form(new AccountFormViewModel(&account, AccountFormViewModel::onboardingRules(), this))
{
    // The request outlives its page: a success still reaches the view model.
    m_form->setOutcomeHandler([model = QPointer(&viewModel), service = QPointer(&account)](
                                  const AccountFormViewModel::Outcome& outcome) {
        // A failure leaves the account flag and any notice as they are; the form itself shows the
        // error text.
        if (!outcome.succeeded) {
            if (!outcome.error.isEmpty()) // empty: cancelled, the service has gone
                logLine(QStringLiteral("❌ Auth error: ") + outcome.error);
            return;
        }
        // The service's state is passed on rather than a plain true: a sign-up that returns
        // without a signed-in session leaves the form on screen.
        if (model && service)
            model->setAccountCreated(service->isAuthenticated());
        // A new notice wins. Otherwise a kept session withdraws both wordings, since the earlier
        // notice may have come from a sign-in or a sign-out. A success with neither leaves the
        // current notice alone.
        if (model && !outcome.notice.isEmpty())
            model->setNotice(outcome.notice);
        else if (model && outcome.sessionKept)
            model->withdrawNotice({AccountFormViewModel::sessionNotKeptNotice(true),
                                   AccountFormViewModel::sessionNotKeptNotice(false)});
        logLine(QStringLiteral("✅ Account ") + (outcome.signUp ? QStringLiteral("created") : QStringLiteral("signed in"))
                + QStringLiteral(" successfully"));
    });
    setObjectName(QStringLiteral("accountStep"));
    auto* content = new QWidget;
    auto* column = layout::column(content, 24);
    column->addSpacing(20);

    // Both panels are built once and then only shown or hidden, so text typed into the form
    // survives a switch.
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

    // The page is the context object, so the connection ends with it; the captured reference names
    // the sender, which exists whenever the signal fires.
    connect(&viewModel, &OnboardingViewModel::accountCreatedChanged, this,
            [this, &viewModel] { showAccountCreated(viewModel.accountCreated()); });
    // The service announces a sign-in a moment after the request returns;
    // the page follows it, so a successful sign-in always shows.
    connect(&account, &SupabaseService::isAuthenticatedChanged, this, [this, &account] {
        // Only a sign-in is passed on here. A sign-out is picked up by refreshAccountState() at
        // the next showing.
        if (account.isAuthenticated() && m_viewModel)
            m_viewModel->setAccountCreated(true);
    });
    // Signals report changes only, so the starting state is applied by hand. Both calls need the
    // widgets created above, and so must stay after buildForm().
    showAccountCreated(viewModel.accountCreated());
    updateForm();
}

QWidget* AccountStep::buildForm()
{
    auto* blocks = new QWidget;
    blocks->setObjectName(QStringLiteral("accountForm"));
    auto* outer = layout::column(blocks, 24);

    // Layouts made without a parent are owned by nothing until addLayout() attaches them further
    // down.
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
    // The number in this text is written out and does not follow minimumPasswordLength; change the
    // two together.
    m_shortPasswordHint = layout::text(QStringLiteral("Password must be at least 6 characters"),
                                       Theme::font(TextStyle::caption2), Theme::red());
    m_shortPasswordHint->setObjectName(QStringLiteral("shortPasswordHint"));
    m_mismatchHint = layout::text(QStringLiteral("Passwords don't match"), Theme::font(TextStyle::caption2),
                                  Theme::red());
    m_mismatchHint->setObjectName(QStringLiteral("mismatchHint"));
    fields->addWidget(fieldGroup(QStringLiteral("Email"), m_emailField, nullptr));
    fields->addWidget(fieldGroup(QStringLiteral("Password"), m_passwordField, m_shortPasswordHint));
    // Keeping the mismatch hint in this group matters in sign-in mode: a leftover confirmation can
    // still count as a mismatch, but the hidden group keeps the hint out of sight.
    m_confirmGroup = fieldGroup(QStringLiteral("Confirm Password"), m_confirmField, m_mismatchHint);
    fields->addWidget(m_confirmGroup);
    form->addLayout(fields);
    // Return in a field sends nothing here: only the button does.
    using Form = AccountFormViewModel;
    // The fields lead: this form never empties them.
    connect(m_emailField, &QLineEdit::textChanged, m_form, &Form::setEmail);
    connect(m_passwordField, &QLineEdit::textChanged, m_form, &Form::setPassword);
    connect(m_confirmField, &QLineEdit::textChanged, m_form, &Form::setConfirmPassword);
    // The six signals share one signature, which lets a single loop connect them. One password
    // edit reaches updateForm() three times, through validity, length and mismatch, so that method
    // must stay cheap and repeatable. It also uses labels and buttons created below, so the form
    // must not change before this method ends.
    for (auto signal : {&Form::isFormValidChanged, &Form::isSignUpChanged, &Form::isAuthLoadingChanged,
                        &Form::authErrorMessageChanged, &Form::isPasswordTooShortChanged, &Form::isPasswordMismatchChanged})
        connect(m_form, signal, this, &AccountStep::updateForm);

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

// Exactly one of the two panels is meant to be visible, so both are set from the same value.
void AccountStep::showAccountCreated(bool created)
{
    m_success->setVisible(created);
    m_formBlocks->setVisible(!created);
}

void AccountStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The sign-in state may have changed while the page was hidden, for instance through a
    // sign-out, so it is read afresh.
    refreshAccountState();
}

void AccountStep::refreshAccountState()
{
    // Unlike the sign-in signal, this can also set the flag back to false. If either object has
    // gone, the flag keeps its last value.
    if (m_viewModel && m_account)
        m_viewModel->setAccountCreated(m_account->isAuthenticated());
}

bool AccountStep::isFormValid(const QString& email, const QString& password, const QString& confirmPassword,
                              bool isSignUp)
{
    // Checks given values without a page, under the onboarding rules: "bob" with "secret" typed
    // twice is valid, while "short" fails with five characters.
    return AccountFormViewModel::isFormValid(email, password, confirmPassword, isSignUp,
                                             AccountFormViewModel::onboardingRules());
}

bool AccountStep::isFormValid() const
{
    return m_form->isFormValid();
}

std::optional<QString> AccountStep::authError() const
{
    // The form uses an empty string for "no error"; callers of this method get nullopt instead.
    const QString error = m_form->authErrorMessage();
    return error.isEmpty() ? std::nullopt : std::optional<QString>(error);
}

// Redraws everything from the form's current state and writes nothing back to it, so it cannot set
// off another round of signals.
void AccountStep::updateForm()
{
    const bool signUp = m_form->isSignUp();
    const bool loading = m_form->isAuthLoading();
    m_shortPasswordHint->setVisible(m_form->isPasswordTooShort());
    m_confirmGroup->setVisible(signUp);
    m_mismatchHint->setVisible(m_form->isPasswordMismatch());
    m_errorLabel->setText(m_form->authErrorMessage());
    // An empty error line is hidden so that it takes no room in the layout.
    m_errorLabel->setVisible(!m_form->authErrorMessage().isEmpty());
    m_submitButton->setText(signUp ? QStringLiteral("Create Account") : QStringLiteral("Sign In"));
    m_submitButton->setBusy(loading);
    // These are the same two conditions submit() checks, so the button is enabled just when a
    // click would start a request.
    setPrimaryButtonEnabled(m_submitButton, false, m_form->isFormValid() && !loading);
    m_modeButton->setText(signUp ? QStringLiteral("Already have an account? Sign in")
                                 : QStringLiteral("Don't have an account? Sign up"));
    // The labels differ in length between the modes, so the layout is told to ask for the size
    // again.
    m_modeButton->updateGeometry();
    m_submitButton->updateGeometry();
}

void AccountStep::toggleMode()
{
    // The form's signals bring the page up to date. This relies on the onboarding rules keeping
    // the passwords: were the form to clear them, the line edits would still show the old text, as
    // nothing copies values from the form to the fields.
    m_form->toggleMode();
}

void AccountStep::beginSubmit()
{
    m_form->submit();
}

} // namespace cardora
