/*
 * Guides the user through connecting to Anki and tests the connection, giving way to a success
 * panel once the view model reports it. Two routes lead there: each showing starts the view
 * model's own check, and the test button runs a coroutine defined here. That coroutine holds weak
 * pointers to page and view model, records a success in the view model and the stored defaults,
 * and then reports the status to the page if it still exists. Small setters keep flags, button
 * texts and error line in step, and also give the widgets their starting state.
 */
#include "onboarding/AnkiConnectStep.h"

#include "base/DetachedTask.h"
#include "base/Log.h"
#include "controls/ChromelessButton.h"
#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/NumberBadge.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "onboarding/OnboardingButtonStyle.h"
#include "onboarding/OnboardingSuccessView.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/Pasteboard.h"
#include "platform/UserDefaults.h"

#include <QTimer>

namespace cardora {

namespace {

QColor accent()
{
    return colorFromHex(QStringLiteral("1f2937"));
}

// One numbered step: badge and title, then its rows lined up with the title.
QWidget* numberedStep(int number, const QString& title, const QList<QWidget*>& rows)
{
    auto* step = new QWidget;
    // The number makes each step findable, as in "ankiStep:2". The title's name below is the same
    // in every step, so a search for it has to begin at the step.
    step->setObjectName(QStringLiteral("ankiStep:%1").arg(number));
    auto* column = layout::column(step, 12);
    auto* head = layout::row(nullptr, 12);
    head->addWidget(new NumberBadge(number, 32, Theme::systemFont(16, QFont::DemiBold), accent()));
    QLabel* titleLabel = layout::text(title, Theme::font(TextStyle::headline), Theme::label());
    titleLabel->setObjectName(QStringLiteral("stepTitle"));
    head->addWidget(titleLabel);
    head->addStretch(1);
    column->addLayout(head);
    for (QWidget* row : rows) {
        // The 44 pixel indent is the badge width of 32 plus the 12 of spacing after it; change it
        // along with either of those.
        auto* indented = layout::row(nullptr, 0, QMargins(44, 0, 0, 0));
        indented->addWidget(row, 1);
        column->addLayout(indented);
    }
    return step;
}

} // namespace

AnkiConnectStep::AnkiConnectStep(OnboardingViewModel& viewModel, const AnkiConnectService& anki,
                                 Pasteboard& pasteboard, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
    , m_anki(anki)
    , m_pasteboard(pasteboard)
    , m_defaults(defaults)
    , m_scheduler([](int ms, QObject* context, std::function<void()> block) {
        // With the page as context, Qt drops the block if the page is destroyed before the delay
        // has passed.
        QTimer::singleShot(ms, context, std::move(block));
    })
{
    setObjectName(QStringLiteral("ankiConnectStep"));
    auto* content = new QWidget;
    auto* column = layout::column(content, 24, QMargins(32, 0, 32, 0));
    column->addSpacing(20);

    auto* successRow = layout::container();
    layout::column(successRow, 0, QMargins(32, 0, 32, 0))
        ->addWidget(new OnboardingSuccessView(
            QStringLiteral("Connected to Anki"),
            QStringLiteral("Cardora is successfully connected to Anki and ready to create cards.")));
    m_success = successRow;
    m_success->setObjectName(QStringLiteral("ankiSuccess"));
    column->addWidget(m_success);

    // Must come before showConnected(), which switches the visibility of both panels.
    m_instructions = buildInstructions();
    column->addWidget(m_instructions);
    column->addStretch(1);
    column->addSpacing(20);

    layout::column(this, 0)->addWidget(layout::verticalScroll(content, true));

    connect(&viewModel, &OnboardingViewModel::ankiConnectedChanged, this,
            [this, &viewModel] { showConnected(viewModel.ankiConnected()); });
    // The signal reports later changes only, so a connection already known when the page is built
    // is applied here.
    showConnected(viewModel.ankiConnected());
}

QWidget* AnkiConnectStep::buildInstructions()
{
    auto* blocks = new QWidget;
    blocks->setObjectName(QStringLiteral("ankiInstructions"));
    auto* outer = layout::column(blocks, 24, QMargins(32, 0, 32, 0));

    auto* heading = layout::column(nullptr, 16);
    heading->addWidget(new SymbolLabel(QStringLiteral("link.circle.fill"), 60, accent()), 0, Qt::AlignLeft);
    QLabel* title = layout::text(QStringLiteral("Connect to Anki"), Theme::font(TextStyle::title, QFont::Bold),
                                 Theme::label());
    title->setObjectName(QStringLiteral("ankiTitle"));
    heading->addWidget(title);
    QLabel* intro = layout::wrappingText(
        QStringLiteral("Cardora requires AnkiConnect to communicate with Anki. Follow these steps to set it up."),
        Theme::font(TextStyle::body), Theme::secondaryLabel());
    intro->setObjectName(QStringLiteral("ankiIntro"));
    heading->addWidget(intro);
    outer->addLayout(heading);

    auto* steps = layout::column(nullptr, 20);
    // An empty row list is allowed and leaves just the badge and title.
    steps->addWidget(numberedStep(1, QStringLiteral("Make sure Anki is running"), {}));

    QLabel* addOnsLine = layout::wrappingText(QStringLiteral("In Anki, go to Tools → Add-ons → Get Add-ons..."),
                                              Theme::font(TextStyle::body), Theme::secondaryLabel());
    auto* codeRow = new QWidget;
    auto* codeLine = layout::row(codeRow, 12);
    auto* codeBox = new RoundedBox;
    codeBox->setFill(Theme::textBackground());
    codeBox->setRadius(8);
    // The label and copyCode() use the same constant, so the code shown and the code copied cannot
    // differ.
    QLabel* code = layout::text(ankiConnectCode, Theme::monospacedFont(18, QFont::DemiBold), Theme::label());
    code->setObjectName(QStringLiteral("ankiConnectCode"));
    // The code can also be selected and copied by hand, without the button.
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout::row(codeBox, 0, QMargins(16, 12, 16, 12))->addWidget(code);
    codeLine->addWidget(codeBox, 1);
    m_copyButton = new ChromelessButton(QStringLiteral("Copy"));
    m_copyButton->setObjectName(QStringLiteral("copyCodeButton"));
    applyPrimaryButtonStyle(m_copyButton, true);
    m_copyButton->setFont(Theme::systemFont(14, QFont::Medium));
    m_copyButton->setSymbol(QStringLiteral("doc.on.doc"));
    m_copyButton->setSpacing(6);
    connect(m_copyButton, &QAbstractButton::clicked, this, &AnkiConnectStep::copyCode);
    codeLine->addWidget(m_copyButton);
    steps->addWidget(numberedStep(2, QStringLiteral("Install AnkiConnect add-on"), {addOnsLine, codeRow}));

    steps->addWidget(numberedStep(
        3, QStringLiteral("Restart Anki"),
        {layout::wrappingText(QStringLiteral("After installing, restart Anki for the changes to take effect"),
                              Theme::font(TextStyle::body), Theme::secondaryLabel())}));

    // The button gets a row of its own with a stretch behind it, so it stays at the left instead
    // of filling the width.
    auto* testRow = new QWidget;
    auto* testLine = layout::row(testRow, 0);
    m_testButton = new ChromelessButton;
    m_testButton->setObjectName(QStringLiteral("testConnectionButton"));
    applyPrimaryButtonStyle(m_testButton, false);
    m_testButton->setSpacing(8);
    m_testButton->setSpinnerPixelSize(13);
    connect(m_testButton, &QAbstractButton::clicked, this, &AnkiConnectStep::testConnection);
    testLine->addWidget(m_testButton);
    testLine->addStretch(1);
    m_errorLabel = layout::wrappingText({}, Theme::font(TextStyle::caption), Theme::red());
    m_errorLabel->setObjectName(QStringLiteral("connectionError"));
    // The error line belongs to this step, directly under the button whose result it reports.
    steps->addWidget(numberedStep(4, QStringLiteral("Test the connection"), {testRow, m_errorLabel}));
    outer->addLayout(steps);

    // These come last because they write to the buttons and the error label made above. The test
    // button has no text until setTesting() gives it one, and the empty error label is hidden
    // here.
    setShowCopiedFeedback(false);
    setTesting(false);
    setConnectionError(std::nullopt);
    return blocks;
}

void AnkiConnectStep::showConnected(bool connected)
{
    // Both panels take their visibility from one value, so instructions and success are not shown
    // together.
    m_success->setVisible(connected);
    m_instructions->setVisible(!connected);
}

// Every showing asks Anki again, quietly: the view model's own check.
void AnkiConnectStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_viewModel)
        m_viewModel->startAnkiConnectionCheck();
}

void AnkiConnectStep::copyCode()
{
    // setString replaces whatever the clipboard held.
    m_pasteboard.setString(ankiConnectCode);
    setShowCopiedFeedback(true);
    // The block checks the page for itself, so it does not depend on the scheduler honouring the
    // context it is given.
    QPointer<AnkiConnectStep> page(this);
    m_scheduler(copiedFeedbackMs, this, [page] {
        if (page)
            page->setShowCopiedFeedback(false);
    });
}

// Flag, text and symbol change together here. The two texts differ in length, hence the request
// for a new size at the end.
void AnkiConnectStep::setShowCopiedFeedback(bool show)
{
    m_showCopiedFeedback = show;
    m_copyButton->setText(show ? QStringLiteral("Copied!") : QStringLiteral("Copy"));
    m_copyButton->setSymbol(show ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
    m_copyButton->updateGeometry();
}

void AnkiConnectStep::setTesting(bool testing)
{
    // This flag is what testConnection() checks; the disabled button is only its visible side.
    m_isTestingConnection = testing;
    m_testButton->setText(testing ? QStringLiteral("Testing...") : QStringLiteral("Test Connection"));
    // The link symbol is removed while the button is busy and comes back when the test ends.
    m_testButton->setSymbol(testing ? QString() : QStringLiteral("link"));
    m_testButton->setBusy(testing);
    setPrimaryButtonEnabled(m_testButton, false, !testing);
    m_testButton->updateGeometry();
}

void AnkiConnectStep::setConnectionError(const std::optional<QString>& error)
{
    // No value hides the line altogether, while a present value is shown even if its text is
    // empty.
    m_connectionError = error;
    m_errorLabel->setText(error.value_or(QString()));
    m_errorLabel->setVisible(error.has_value());
}

void AnkiConnectStep::testConnection()
{
    // Stops a second test from starting while one runs, also when the method is called by
    // something other than the button.
    if (m_isTestingConnection)
        return;
    setTesting(true);
    // The previous error goes at once, so an old failure is not read as the result of the new
    // test.
    setConnectionError(std::nullopt);
    // The page and view model are passed as weak pointers, but the defaults as a plain one: that
    // store must outlive any test still running, even after the page has gone.
    startDetached(runConnectionTest(this, m_viewModel, m_anki, &m_defaults), QStringLiteral("Anki connection test"));
}

// The test outlives its page: the view model and the store still learn a
// success, the page only when it is still there.
QCoro::Task<void> AnkiConnectStep::runConnectionTest(QPointer<AnkiConnectStep> page,
                                                     QPointer<OnboardingViewModel> viewModel, AnkiConnectService anki,
                                                     UserDefaults* defaults)
{
    // The service is a by-value parameter, so it lives in the coroutine's own frame and stays
    // valid across this wait without the page.
    const int status = co_await anki.checkConnection();
    if (status == 0) {
        if (viewModel)
            viewModel->setAnkiConnected(true);
        // Written even when the view model has gone, so the success is not lost if the onboarding
        // closes during the test.
        defaults->set(QStringLiteral("ankiConnected"), true);
        // Stays after the write above, and needs its own check because the earlier one covered
        // only setAnkiConnected().
        if (viewModel)
            viewModel->noticeIfNotKept();
        logLine(QStringLiteral("✅ AnkiConnect connection successful"));
    }
    // The page is told last. After a success the view model has been updated by then, and this
    // call mainly ends the testing state.
    if (page)
        page->handleConnectionStatus(status);
}

void AnkiConnectStep::handleConnectionStatus(int status)
{
    // Runs for every status; without it a failed test would leave the button disabled and further
    // tests refused.
    setTesting(false);
    // Status 1 means Anki was not reached, and any other non-zero value, such as 2, is shown as a
    // missing add-on. Status 0 needs no text: testConnection() cleared the error, and the success
    // panel follows the view model's signal.
    if (status == 1)
        setConnectionError(QStringLiteral("Anki is not running. Please start Anki and try again."));
    else if (status != 0)
        setConnectionError(QStringLiteral("AnkiConnect not installed. Please install it using the code above."));
}

} // namespace cardora
