/*
 * Shows the onboarding page for the accessibility permission and waits until it is granted. Each
 * showing asks the platform and stores the answer in the view model, whose change signal redraws
 * the page; the poll never touches the widgets itself. While the answer is no, a timer keeps
 * asking until the permission arrives, the page is hidden or destroyed, or another page takes
 * over. Pages share a static table that names the polling page of each view model, so starting and
 * stopping must go through startMonitoring and stopMonitoring to keep table, flag and timer in
 * step.
 */
#include "onboarding/AccessibilityStep.h"

#include "base/LinuxTexts.h"
#include "base/Log.h"
#include "capture/AccessibilityChecker.h"
#include "controls/Animations.h"
#include "controls/HexColor.h"
#include "controls/InstructionSteps.h"
#include "controls/Layout.h"
#include "controls/PrimaryButton.h"
#include "controls/Symbols.h"
#include "onboarding/OnboardingViewModel.h"
#include "platform/Accessibility.h"

#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace cardora {

namespace {

// The page whose poll runs, per onboarding (view model). A new page takes
// the watch over, so coming back to the step never adds a second one.
QHash<const QObject*, QPointer<AccessibilityStep>>& pollOwners()
{
    // The view model's address serves only as a key and is not dereferenced through this table.
    // The pages are held as QPointer, so a deleted one reads as null.
    static QHash<const QObject*, QPointer<AccessibilityStep>> owners;
    return owners;
}

} // namespace

AccessibilityStep::AccessibilityStep(OnboardingViewModel& viewModel, Accessibility& accessibility,
                                     OpenSettings openSettings, QWidget* parent)
    : QWidget(parent)
    , m_viewModel(&viewModel)
    , m_accessibility(accessibility)
    , m_openSettings(openSettings ? std::move(openSettings) : OpenSettings(&openDesktopAccessibilitySettings))
{
    setObjectName(QStringLiteral("accessibilityStep"));
    auto* page = layout::column(this, 32);
    page->addStretch(1);

    m_symbol = new SymbolLabel(QStringLiteral("hand.raised.circle.fill"), 80, colorFromHex(QStringLiteral("1f2937")));
    m_symbol->setObjectName(QStringLiteral("statusSymbol"));
    page->addWidget(m_symbol, 0, Qt::AlignHCenter);

    auto* texts = layout::column(nullptr, 16);
    m_title = layout::text({}, Theme::font(TextStyle::title, QFont::Bold), Theme::label());
    m_title->setObjectName(QStringLiteral("title"));
    texts->addWidget(m_title, 0, Qt::AlignHCenter);
    m_explanation = layout::wrappingText({}, Theme::font(TextStyle::body), Theme::secondaryLabel(), nullptr,
                                         Qt::AlignHCenter);
    m_explanation->setObjectName(QStringLiteral("explanation"));
    m_explanation->setContentsMargins(40, 0, 40, 0);
    texts->addWidget(m_explanation);
    page->addLayout(texts);

    m_instructions = new InstructionSteps(texts::onboardingAccessibilityInstructions);
    auto* instructionsRow = layout::row(nullptr, 0, QMargins(60, 0, 60, 0));
    instructionsRow->addWidget(m_instructions);
    page->addLayout(instructionsRow);

    m_openButton = new PrimaryButton(QStringLiteral("Open System Settings"));
    m_openButton->setObjectName(QStringLiteral("openSystemSettingsButton"));
    connect(m_openButton, &QAbstractButton::clicked, this, &AccessibilityStep::openSystemSettings);
    page->addWidget(m_openButton, 0, Qt::AlignHCenter);

    m_readyRow = new QWidget;
    m_readyRow->setObjectName(QStringLiteral("readyRow"));
    auto* ready = layout::row(m_readyRow, 8);
    ready->addWidget(new SymbolLabel(QStringLiteral("checkmark.circle.fill"), Theme::pixelSize(TextStyle::headline),
                                     Theme::green()));
    QLabel* readyText = layout::text(QStringLiteral("Ready to continue"),
                                     Theme::font(TextStyle::headline, QFont::DemiBold), Theme::label());
    readyText->setObjectName(QStringLiteral("readyText"));
    ready->addWidget(readyText);
    page->addWidget(m_readyRow, 0, Qt::AlignHCenter);
    page->addStretch(1);

    // The signal reports later changes only, so the direct call below draws the first state. With
    // the page as context, the connection ends when the page is destroyed.
    connect(&viewModel, &OnboardingViewModel::accessibilityGrantedChanged, this,
            [this, &viewModel] { showGranted(viewModel.accessibilityGranted()); });
    showGranted(viewModel.accessibilityGranted());
}

AccessibilityStep::~AccessibilityStep()
{
    // The timer would go with its parent anyway; this call also takes the page out of the shared
    // table.
    stopMonitoring();
}

void AccessibilityStep::showGranted(bool granted)
{
    // Must be worked out before setSymbol below, since it compares the new state with the symbol
    // still on screen. The constructor's call never counts as a change: a page built ungranted
    // appears without a fade, a later grant fades in the check mark, and a repeated grant does
    // nothing visible.
    const bool changed = m_hasShownState && m_symbol->symbol() != (granted ? QStringLiteral("checkmark.circle.fill")
                                                                            : QStringLiteral("hand.raised.circle.fill"));
    m_hasShownState = true;
    m_symbol->setSymbol(granted ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("hand.raised.circle.fill"));
    m_symbol->setColor(granted ? Theme::green() : colorFromHex(QStringLiteral("1f2937")));
    if (changed && !Animations::instant()) {
        // The label takes ownership of the effect. It is removed after the 300 ms fade, and the
        // QPointer guards against the label having been deleted by then.
        auto* fade = new QGraphicsOpacityEffect(m_symbol);
        m_symbol->setGraphicsEffect(fade);
        QPointer<SymbolLabel> symbol(m_symbol);
        Animations::run(m_symbol, 0.0, 1.0, 300, QEasingCurve::InOutQuad,
                        [fade](const QVariant& value) { fade->setOpacity(value.toReal()); },
                        [symbol] {
                            if (symbol)
                                symbol->setGraphicsEffect(nullptr);
                        });
    }
    m_title->setText(granted ? QStringLiteral("Permission Granted!") : texts::onboardingAccessibilityTitle);
    m_explanation->setText(granted ? QStringLiteral("You're all set! Cardora can now capture text from any app.")
                                   : texts::onboardingAccessibilityExplanation);
    m_instructions->setVisible(!granted);
    m_openButton->setVisible(!granted);
    m_readyRow->setVisible(granted);
}

void AccessibilityStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    checkPermission();
}

// A page off screen (the onboarding closed, the window hidden) watches no
// more; the next showing checks again.
void AccessibilityStep::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    stopMonitoring();
}

void AccessibilityStep::checkPermission()
{
    if (!m_viewModel)
        return;
    const bool trusted = m_accessibility.isTrusted();
    // Stored even while a poll is running, so a showing updates the page at once. If the
    // permission is found here during a poll, the early return leaves the timer alone and its next
    // tick stops it.
    m_viewModel->setAccessibilityGranted(trusted);
    if (m_isMonitoring)
        return;
    if (!trusted)
        startMonitoring();
}

void AccessibilityStep::startMonitoring()
{
    if (!m_viewModel)
        return;
    // The earlier page of this view model, if still alive, gives up its timer and its table entry
    // before this one registers. Pages of other view models are unaffected.
    const QPointer<AccessibilityStep> previous = pollOwners().value(m_viewModel.data());
    if (previous && previous != this)
        previous->stopMonitoring();
    pollOwners().insert(m_viewModel.data(), this);
    m_isMonitoring = true;
    // The timer is made on the first start and reused afterwards, so its timeout is connected only
    // once however often the page is shown.
    if (!m_poll) {
        m_poll = new QTimer(this);
        m_poll->setObjectName(QStringLiteral("accessibilityPoll"));
        m_poll->setInterval(pollIntervalMs);
        connect(m_poll, &QTimer::timeout, this, &AccessibilityStep::pollOnce);
    }
    m_poll->start();
}

void AccessibilityStep::pollOnce()
{
    // While the permission is missing, the tick ends here and the timer simply fires again. Once
    // it is there, polling stops before the answer is posted, so one grant is recorded once.
    if (!m_isMonitoring || !m_accessibility.isTrusted())
        return;
    stopMonitoring();
    // Recorded on a later turn; the view model outlives the page, so a page
    // deleted meanwhile does not lose the answer.
    QPointer<OnboardingViewModel> viewModel = m_viewModel;
    if (!viewModel)
        return;
    // The view model is the context object, so the call is dropped if it is destroyed before the
    // event loop gets to it.
    QTimer::singleShot(0, viewModel.data(), [viewModel] {
        if (!viewModel)
            return;
        viewModel->setAccessibilityGranted(true);
        logLine(QStringLiteral("✅ Accessibility permission granted during onboarding"));
    });
}

void AccessibilityStep::stopMonitoring()
{
    m_isMonitoring = false;
    if (m_poll)
        m_poll->stop();
    if (m_viewModel) {
        // Only an entry that is this page's own or whose page is gone may be erased. If page B
        // took over from page A, A's later destruction finds B in the table and must leave it, or
        // B's running poll would no longer be counted or replaced.
        auto found = pollOwners().find(m_viewModel.data());
        if (found != pollOwners().end() && (found->isNull() || found->data() == this))
            pollOwners().erase(found);
    }
}

bool AccessibilityStep::isMonitoring() const
{
    return m_isMonitoring && m_poll && m_poll->isActive();
}

int AccessibilityStep::runningPolls()
{
    // Counts over all view models, skipping deleted pages and those whose timer is not active.
    // as_const keeps the loop from detaching the shared hash.
    int running = 0;
    for (const QPointer<AccessibilityStep>& owner : std::as_const(pollOwners())) {
        if (owner && owner->isMonitoring())
            ++running;
    }
    return running;
}

void AccessibilityStep::openSystemSettings()
{
    // The prompt is queued, so the settings window is asked for first.
    AccessibilityChecker::requestPermissionPrompt(m_accessibility);
    if (m_openSettings)
        m_openSettings();
}

// Tries the colon-separated desktop names in their given order, ignoring case, and for each the
// candidates from top to bottom; the first one whose program is installed wins. With
// "ubuntu:GNOME", "ubuntu" matches no candidate, then "GNOME" gives gnome-control-center with
// universal-access if that is installed. On KDE, systemsettings is preferred to systemsettings5.
// An empty value or no installed match gives nothing.
std::optional<QStringList> AccessibilityStep::accessibilitySettingsCommand(
    const QString& currentDesktop, const std::function<bool(const QString& program)>& isInstalled)
{
    struct Candidate {
        const char* desktop;
        QStringList command;
    };
    static const QList<Candidate> candidates{
        {"GNOME", {QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")}},
        {"Unity", {QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")}},
        {"KDE", {QStringLiteral("systemsettings"), QStringLiteral("kcm_access")}},
        {"KDE", {QStringLiteral("systemsettings5"), QStringLiteral("kcm_access")}},
        {"XFCE", {QStringLiteral("xfce4-accessibility-settings")}},
    };
    for (const QString& name : currentDesktop.split(u':', Qt::SkipEmptyParts)) {
        for (const Candidate& candidate : candidates) {
            if (name.compare(QLatin1String(candidate.desktop), Qt::CaseInsensitive) == 0
                && isInstalled(candidate.command.first()))
                return candidate.command;
        }
    }
    return std::nullopt;
}

void AccessibilityStep::openDesktopAccessibilitySettings()
{
    const auto command = accessibilitySettingsCommand(
        qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
        [](const QString& program) { return !QStandardPaths::findExecutable(program).isEmpty(); });
    // The first element is the program and the rest are its arguments. Started detached, the
    // settings window stays open when the application quits; without a command nothing is started.
    if (command)
        QProcess::startDetached(command->first(), command->mid(1));
}

} // namespace cardora
