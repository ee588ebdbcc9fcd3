/*
 * Builds the practice page in the constructor and starts the walkthrough from the first show
 * event. Starting writes to two shared objects: the view model gets the walkthrough flag and part
 * 0, then the tour state is cleared and gets its own flag. The page itself only supplies
 * directions and text to select; its selection callback is empty, so a selection alone changes
 * neither object.
 */
#include "onboarding/GuidedTextCaptureStep.h"

#include "base/LinuxTexts.h"
#include "controls/KeyboardShortcutDisplay.h"
#include "controls/Layout.h"
#include "controls/NumberBadge.h"
#include "controls/RoundedBox.h"
#include "controls/SelectableNSTextView.h"
#include "controls/Symbols.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/OnboardingViewModel.h"

#include <QFrame>

namespace cardora {

namespace {

// A numbered row of the steps panel: the number on a disc, then the
// headline and what goes under it.
QWidget* stepRow(int number, const QString& headline, QWidget* detail)
{
    // The number goes into the object name too, so the second row is found as captureStep:2. The
    // row takes ownership of detail once addLayout joins the texts to its layout.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("captureStep:%1").arg(number));
    auto* line = layout::row(row, 12);
    // Aligned to the top so that the disc stays beside the headline when the detail below it wraps
    // to several lines.
    line->addWidget(new NumberBadge(number, 20, Theme::systemFont(12, QFont::Bold), Theme::blue()), 0, Qt::AlignTop);
    auto* texts = layout::column(nullptr, 4);
    QLabel* title = layout::text(headline, Theme::font(TextStyle::headline), Theme::label());
    title->setObjectName(QStringLiteral("stepHeadline"));
    texts->addWidget(title);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    return row;
}

// Gives the worded details one font, colour and object name, so a lookup by that name finds
// several labels; step 2 has key caps instead and no such label.
QLabel* detailText(const QString& text)
{
    QLabel* label = layout::wrappingText(text, Theme::font(TextStyle::subheadline), Theme::secondaryLabel());
    label->setObjectName(QStringLiteral("stepDetail"));
    return label;
}

} // namespace

// The view model is held through a QPointer and may go before the page; state is a plain reference
// and must outlive it.
GuidedTextCaptureStep::GuidedTextCaptureStep(OnboardingViewModel& viewModel, const QString& sampleText,
                                             OnboardingState& state, QWidget* parent)
    : QWidget(parent), m_viewModel(&viewModel), m_state(state)
{
    setObjectName(QStringLiteral("guidedTextCaptureStep"));
    auto* content = new QWidget;
    auto* column = layout::column(content, 24, QMargins(24, 24, 24, 24));

    auto* header = layout::column(nullptr, 12, QMargins(0, 20, 0, 0));
    header->addWidget(new SymbolLabel(QStringLiteral("text.cursor"), 48, Theme::blue()), 0, Qt::AlignHCenter);
    QLabel* title = layout::text(QStringLiteral("Learn to Capture Text"), Theme::font(TextStyle::title, QFont::Bold),
                                 Theme::label());
    title->setObjectName(QStringLiteral("captureTitle"));
    header->addWidget(title, 0, Qt::AlignHCenter);
    QLabel* subtitle = layout::wrappingText(texts::walkthroughCaptureSubtitle, Theme::font(TextStyle::body),
                                            Theme::secondaryLabel(), nullptr, Qt::AlignHCenter);
    subtitle->setObjectName(QStringLiteral("captureSubtitle"));
    header->addWidget(subtitle);
    column->addLayout(header);

    auto* dividerRow = layout::column(nullptr, 0, QMargins(0, 8, 0, 8));
    dividerRow->addWidget(layout::divider());
    column->addLayout(dividerRow);

    auto* panel = new RoundedBox;
    panel->setObjectName(QStringLiteral("captureStepsPanel"));
    panel->setFill(Theme::withOpacity(Theme::blue(), 0.1));
    panel->setRadius(12);
    auto* rows = layout::column(panel, 16, QMargins(16, 16, 16, 16));
    rows->addWidget(stepRow(1, QStringLiteral("Select the text below"),
                            detailText(QStringLiteral("Click and drag to highlight any part of the sample text"))));
    auto* shortcut = new QWidget;
    auto* shortcutLine = layout::row(shortcut, 4);
    auto* caps = new KeyboardShortcutDisplay(texts::captureHotkeyCaps, false);
    shortcutLine->addWidget(caps, 0, Qt::AlignVCenter);
    QLabel* toCapture = layout::text(QStringLiteral("to capture"), Theme::font(TextStyle::subheadline),
                                     Theme::secondaryLabel());
    toCapture->setObjectName(QStringLiteral("toCapture"));
    shortcutLine->addWidget(toCapture, 0, Qt::AlignVCenter);
    shortcutLine->addStretch(1);
    rows->addWidget(stepRow(2, QStringLiteral("Press the keyboard shortcut"), shortcut));
    rows->addWidget(stepRow(3, QStringLiteral("Use the overlay to create cards"),
                            detailText(QStringLiteral("The overlay lets you generate and save flashcards with AI"))));
    column->addWidget(panel);

    auto* practice = layout::column(nullptr, 8);
    QLabel* practiceLabel = layout::text(QStringLiteral("Sample Text - Select Me!"),
                                         Theme::font(TextStyle::caption, QFont::DemiBold), Theme::secondaryLabel());
    practiceLabel->setObjectName(QStringLiteral("practiceLabel"));
    practice->addWidget(practiceLabel);
    auto* box = new RoundedBox;
    box->setObjectName(QStringLiteral("practiceBox"));
    box->setFill(Theme::textBackground());
    box->setStroke(Theme::withOpacity(Theme::blue(), 0.3), 1);
    box->setRadius(16);
    // A selection here only gives the hot key something to capture.
    m_practiceText = new SelectableNSTextView(sampleText, [](int, int) {});
    m_practiceText->setObjectName(QStringLiteral("practiceText"));
    // The fixed 80 plus the box's margins of 8 above and below make the practice box 96 high,
    // whatever the length of the text.
    m_practiceText->setFixedHeight(80);
    layout::column(box, 0, QMargins(8, 8, 8, 8))->addWidget(m_practiceText);
    practice->addWidget(box);
    column->addLayout(practice);
    column->addStretch(1);
    column->addSpacing(20);

    layout::column(this, 0)->addWidget(layout::verticalScroll(content, true));
}

// Each page is one showing: it starts the walkthrough when it first comes
// on screen, not again when the window merely reappears.
void GuidedTextCaptureStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_started)
        return;
    // Set before the start, because the start notifies others; a show event arriving meanwhile
    // then finds the page already started.
    m_started = true;
    startWalkthrough();
}

// Can also be called directly, and then starts over each time, as m_started is checked only in
// showEvent.
void GuidedTextCaptureStep::startWalkthrough()
{
    if (m_viewModel) {
        m_viewModel->setIsInGuidedWalkthrough(true);
        // Assigning part 0 makes the container's showPart run again while this page is the shown
        // part; its check for an unchanged part keeps the page in place.
        m_viewModel->setCurrentWalkthroughPart(0);
    }
    // The reset comes before the flag so that it cannot undo it, and both happen even when the
    // view model is gone.
    m_state.reset();
    m_state.setIsInGuidedWalkthrough(true);
}

} // namespace cardora
