/*
 * Shows one form for both signing in and signing up. Input flows from the fields into the account
 * form view model through two-way bindings, and its change signals come back to set the texts,
 * visibility and submit button. The pane decides nothing about validity or mode: a click on the
 * mode button calls toggleMode, and the resulting isSignUp change reaches showMode. The bindings
 * that call showMode and showSubmit come last in the constructor, because those methods use
 * widgets created before them.
 */
#include "settings/AccountSignInPane.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/Symbols.h"
#include "controls/ViewBinding.h"
#include "settings/SettingsViewModel.h"

#include <QLineEdit>

namespace cardora {

namespace {

// Returns a field without a parent; fieldGroup puts it into a layout, which gives it one.
QLineEdit* formField(const QString& name, const QString& placeholder, bool secure)
{
    auto* field = new QLineEdit;
    field->setObjectName(name);
    field->setPlaceholderText(placeholder);
    field->setFont(Theme::font(TextStyle::body));
    if (secure)
        field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(layout::roundedFieldStyle(8, 1, Theme::withOpacity(Theme::gray(), 0.3)));
    return field;
}

// The text may be empty, as for the mode button, whose caption showMode sets.
ChromelessButton* linkButton(const QString& name, const QString& text)
{
    auto* button = new ChromelessButton(text);
    button->setObjectName(name);
    button->setFont(Theme::font(TextStyle::caption, QFont::Medium));
    button->setForeground(Theme::blue());
    return button;
}

} // namespace

// m_form is borrowed from the model, which therefore has to outlive the pane's use of it.
AccountSignInPane::AccountSignInPane(SettingsViewModel& model, QWidget* parent)
    : QWidget(parent), m_form(&model.accountForm())
{
    setObjectName(QStringLiteral("accountSignInPane"));
    auto* pane = layout::column(this, 0);

    auto* header = layout::column(nullptr, 8, QMargins(0, 20, 0, 0));
    header->addWidget(new SymbolLabel(QStringLiteral("person.crop.circle.badge.checkmark"), 48, Theme::label()), 0,
                      Qt::AlignHCenter);
    m_title = layout::text({}, Theme::font(TextStyle::title2, QFont::DemiBold), Theme::label());
    m_title->setObjectName(QStringLiteral("formTitle"));
    header->addWidget(m_title, 0, Qt::AlignHCenter);
    m_subtitle = layout::wrappingText({}, Theme::font(TextStyle::caption), Theme::secondaryLabel(), nullptr,
                                      Qt::AlignHCenter);
    m_subtitle->setObjectName(QStringLiteral("formSubtitle"));
    header->addWidget(m_subtitle);
    pane->addLayout(header);

    auto* form = layout::column(nullptr, 16, QMargins(30, 8, 30, 0));
    m_emailField = formField(QStringLiteral("emailField"), QStringLiteral("Enter your email"), false);
    m_passwordField = formField(QStringLiteral("passwordField"), QStringLiteral("Enter your password"), true);
    m_confirmField = formField(QStringLiteral("confirmPasswordField"), QStringLiteral("Confirm your password"), true);
    // The 6 here is only wording. The check itself is the form's isPasswordTooShort, so a new
    // minimum has to be changed in both places.
    m_shortPasswordLine = layout::text(QStringLiteral("Password must be at least 6 characters long"),
                                       Theme::font(TextStyle::caption2), Theme::red());
    m_shortPasswordLine->setObjectName(QStringLiteral("shortPasswordLine"));
    form->addWidget(fieldGroup(QStringLiteral("Email"), m_emailField));
    form->addWidget(fieldGroup(QStringLiteral("Password"), m_passwordField, m_shortPasswordLine));
    // Kept as a member so that showMode can hide the caption and the field together.
    m_confirmGroup = fieldGroup(QStringLiteral("Confirm Password"), m_confirmField);
    form->addWidget(m_confirmGroup);

    using Form = AccountFormViewModel;
    Form* accountForm = m_form;
    // Each binding names getter, setter and change signal, so typing updates the form and a change
    // made by the form shows in the field.
    binding::bindText(m_emailField, accountForm, &Form::email, &Form::setEmail, &Form::emailChanged);
    binding::bindText(m_passwordField, accountForm, &Form::password, &Form::setPassword, &Form::passwordChanged);
    binding::bindText(m_confirmField, accountForm, &Form::confirmPassword, &Form::setConfirmPassword,
                      &Form::confirmPasswordChanged);
    // Return does not pass through the submit button, so the button's disabled state does not hold
    // it back; what happens is left to submitOnReturn.
    for (QLineEdit* field : {m_emailField, m_passwordField, m_confirmField})
        connect(field, &QLineEdit::returnPressed, accountForm, &Form::submitOnReturn);
    binding::bind(accountForm, &Form::isPasswordTooShort, &Form::isPasswordTooShortChanged, m_shortPasswordLine,
                  [line = m_shortPasswordLine](bool tooShort) { line->setVisible(tooShort); });

    m_errorLine = layout::wrappingText({}, Theme::font(TextStyle::caption), Theme::red(), nullptr, Qt::AlignHCenter);
    m_errorLine->setObjectName(QStringLiteral("authErrorLine"));
    m_errorLine->setContentsMargins(16, 0, 16, 0);
    form->addWidget(m_errorLine);
    // Hiding the line when there is no error also frees its row, so the button moves up.
    binding::bind(accountForm, &Form::authErrorMessage, &Form::authErrorMessageChanged, m_errorLine,
                  [line = m_errorLine](const QString& error) {
                      line->setText(error);
                      line->setVisible(!error.isEmpty());
                  });

    // Created without caption or fill: showMode sets the one, showSubmit the other.
    m_submitButton = new ChromelessButton;
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    m_submitButton->setFont(Theme::font(TextStyle::body, QFont::Medium));
    m_submitButton->setForeground(Theme::white());
    m_submitButton->setFillsWidth(true);
    m_submitButton->setPadding(QMargins(0, 12, 0, 12));
    m_submitButton->setRadius(12);
    m_submitButton->setSpacing(8);
    connect(m_submitButton, &QAbstractButton::clicked, accountForm, &Form::submit);
    form->addWidget(m_submitButton);

    // The stretches on both sides centre prompt and button as a pair. The row has no spacing; the
    // gap between them is the trailing space in the prompt texts of showMode.
    auto* modeRow = layout::row(nullptr, 0);
    modeRow->addStretch();
    m_modePrompt = layout::text({}, Theme::font(TextStyle::caption), Theme::secondaryLabel());
    m_modePrompt->setObjectName(QStringLiteral("modePrompt"));
    modeRow->addWidget(m_modePrompt);
    m_modeButton = linkButton(QStringLiteral("modeToggleButton"), {});
    connect(m_modeButton, &QAbstractButton::clicked, accountForm, &Form::toggleMode);
    modeRow->addWidget(m_modeButton);
    modeRow->addStretch();
    form->addLayout(modeRow);

    m_forgotButton = linkButton(QStringLiteral("forgotPasswordButton"), QStringLiteral("Forgot Password?"));
    connect(m_forgotButton, &QAbstractButton::clicked, &model, &SettingsViewModel::showPasswordReset);
    form->addWidget(m_forgotButton, 0, Qt::AlignHCenter);
    pane->addLayout(form);
    pane->addStretch();

    binding::bind(accountForm, &Form::isSignUp, &Form::isSignUpChanged, this, [this](bool signUp) { showMode(signUp); });
    // Validity and loading change independently, but the button depends on both, so each callback
    // ignores its argument and showSubmit reads the two values afresh.
    binding::bind(accountForm, &Form::isFormValid, &Form::isFormValidChanged, this, [this](bool) { showSubmit(); });
    binding::bind(accountForm, &Form::isAuthLoading, &Form::isAuthLoadingChanged, this, [this](bool) { showSubmit(); });
}

// Stacks caption, field and an optional line below it in one widget, so a group can be shown or
// hidden as a whole. The caller has to add the returned widget to a layout.
QWidget* AccountSignInPane::fieldGroup(const QString& label, QLineEdit* field, QLabel* extraLine)
{
    auto* group = new QWidget;
    auto* column = layout::column(group, 4);
    column->addWidget(layout::text(label, Theme::font(TextStyle::caption), Theme::secondaryLabel()));
    column->addWidget(field);
    if (extraLine)
        column->addWidget(extraLine);
    return group;
}

// Sets each text and visibility that depends on the mode, in both directions, so it can be called
// repeatedly. What the user typed is left alone.
void AccountSignInPane::showMode(bool signUp)
{
    m_title->setText(signUp ? QStringLiteral("Create Account") : QStringLiteral("Sign In"));
    m_subtitle->setText(signUp ? QStringLiteral("Get started with AI flashcard generation")
                               : QStringLiteral("Welcome back to Cardora AI"));
    m_confirmGroup->setVisible(signUp);
    m_submitButton->setText(signUp ? QStringLiteral("Create Account") : QStringLiteral("Sign In"));
    m_modePrompt->setText(signUp ? QStringLiteral("Already have an account? ") : QStringLiteral("Don't have an account? "));
    // Names the mode the click leads to, the opposite of the title and the submit button.
    m_modeButton->setText(signUp ? QStringLiteral("Sign In") : QStringLiteral("Sign Up"));
    // The two captions differ in width, so the row's layout is told to ask for the size again.
    m_modeButton->updateGeometry();
    m_forgotButton->setVisible(!signUp);
}

// Valid and idle gives an enabled black button; valid and loading a disabled, busy one that stays
// black; invalid a disabled grey one.
void AccountSignInPane::showSubmit()
{
    const bool valid = m_form->isFormValid();
    const bool loading = m_form->isAuthLoading();
    m_submitButton->setBusy(loading);
    // Disabling during a request keeps a second click from submitting again.
    m_submitButton->setEnabled(valid && !loading);
    m_submitButton->setFill(valid ? Theme::black() : Theme::gray());
}

} // namespace cardora
