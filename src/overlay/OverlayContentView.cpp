/*
 * Builds the card editor's panel and keeps it in step with the editor state, the view model and
 * the coordinator's connection status. The constructor lays out the fixed rows once and connects
 * change signals to small update methods, each of which redraws its row from current values. The
 * card area is different: it is torn down and rebuilt when the card type or the side-by-side
 * choice changes. Input goes the other way, with editors writing text to the view model and
 * buttons, pickers and focus reporting to the state. A rebuild ends by running the updates that
 * fill the new widgets.
 */
#include "overlay/OverlayContentView.h"

#include "base/LinuxTexts.h"
#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/FocusAwareTextEditor.h"
#include "controls/HexColor.h"
#include "controls/HierarchicalDeckPicker.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"
#include "controls/ViewBinding.h"
#include "overlay/CardTypePicker.h"
#include "overlay/CardTypes.h"
#include "overlay/OverlayCardTypeRows.h"
#include "overlay/FeatureToggle.h"
#include "overlay/ImageDropZoneView.h"
#include "overlay/OverlayCoordinator.h"
#include "overlay/OverlayEditorState.h"
#include "overlay/OverlayViewModel.h"

#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

namespace cardora {

using namespace cardtypes;
using FocusedField = OverlayEditorState::FocusedField;

namespace {

constexpr int sidePadding = 20;
// Inside the status line's box.
constexpr int statusPadding = 12;

// A row with the editor's side padding around it.
QWidget* padded(QWidget* content, const QMargins& margins = QMargins(sidePadding, 0, sidePadding, 0))
{
    auto* holder = layout::container();
    auto* column = layout::column(holder, 0, margins);
    column->addWidget(content);
    return holder;
}

// The boxed rows: 20 × 8 inside, a tinted rounded background, 20 outside.
RoundedBox* boxedRow(const QColor& tint, double opacity)
{
    auto* box = new RoundedBox;
    box->setFill(Theme::withOpacity(tint, opacity));
    box->setRadius(8);
    return box;
}

ChromelessButton* headerIconButton(const QString& symbol, int size, const QString& name)
{
    auto* button = new ChromelessButton;
    button->setObjectName(name);
    button->setSymbol(symbol);
    button->setSymbolPixelSize(size);
    button->setForeground(Theme::blue());
    return button;
}

} // namespace

OverlayContentView::OverlayContentView(OverlayEditorState* state, OverlayViewModel* viewModel,
                                       OverlayCoordinator& coordinator, QWidget* parent)
    : QWidget(parent), m_state(state), m_viewModel(viewModel), m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("overlayContentView"));
    // The view takes over both objects, so they are deleted with it. Handlers still test m_state
    // and m_viewModel, because a late call can come while the children are being torn down.
    viewModel->setParent(this);
    state->setParent(this);

    m_column = layout::column(this, 16, QMargins(0, 0, 0, 12));
    m_column->addWidget(buildHeader());
    m_limitRow = buildWarningRow(QStringLiteral("characterLimitWarning"));
    m_limitText = m_limitRow->findChild<QLabel*>(QStringLiteral("characterLimitWarningText"));
    m_column->addWidget(m_limitRow);
    m_generatingRow = buildGeneratingRow();
    m_column->addWidget(m_generatingRow);
    m_errorRow = buildWarningRow(QStringLiteral("aiError"));
    m_errorText = m_errorRow->findChild<QLabel*>(QStringLiteral("aiErrorText"));
    m_column->addWidget(m_errorRow);
    m_banner = buildBanner();
    m_column->addWidget(m_banner);
    m_column->addWidget(buildSelectionRow());
    m_cardArea = layout::container();
    m_cardArea->setObjectName(QStringLiteral("cardArea"));
    layout::column(m_cardArea, 16);
    m_column->addWidget(m_cardArea, 1);
    m_statusRow = buildStatusRow();
    m_column->addWidget(m_statusRow);
    m_signInRow = buildSignInRow();
    m_column->addWidget(m_signInRow);
    m_column->addWidget(buildCreateButton());

    // The fixed rows must exist before this point, since rebuildCardArea ends in updateRows, which
    // uses them. m_sideBySide has to be set first as well, because it picks the layout and the
    // labels. Before the first resize the height is Qt's default for a new widget, 480 or, with a
    // parent, 30. Both lie under 500, so the first build is side by side, and resizeEvent rebuilds
    // it if the real height asks for stacked fields.
    m_sideBySide = wantsSideBySide();
    rebuildCardArea();

    connect(viewModel, &OverlayViewModel::cardTypeChanged, this, [this] {
        // Comparing with the type the area was built for leaves the editors, their cursors and
        // selections alone when the same type is announced again. The side-by-side choice depends
        // on the type, so it is renewed before the rebuild.
        if (m_viewModel && m_viewModel->cardType() != m_builtCardType) {
            m_sideBySide = wantsSideBySide();
            rebuildCardArea();
            rebuildToggles();
        }
        updateHeaderButtons();
    });
    // One loop can connect these because the four signals share one pointer type; a signal with
    // other arguments needs its own connect.
    for (auto changed : {&OverlayViewModel::isGeneratingChanged, &OverlayViewModel::aiErrorChanged,
                         &OverlayViewModel::characterLimitWarningChanged, &OverlayViewModel::translationChanged})
        connect(viewModel, changed, this, &OverlayContentView::updateRows);
    for (auto changed : {&OverlayViewModel::hasAIGeneratedChanged, &OverlayViewModel::frontTextChanged,
                         &OverlayViewModel::backTextChanged})
        connect(viewModel, changed, this, &OverlayContentView::updateHeaderButtons);
    connect(state, &OverlayEditorState::aiEnabledChanged, this, &OverlayContentView::updateHeaderButtons);
    connect(state, &OverlayEditorState::focusedFieldChanged, this, &OverlayContentView::applyFocus);
    connect(state, &OverlayEditorState::selectedDeckChanged, this, &OverlayContentView::rebuildToggles);
    connect(state, &OverlayEditorState::isCreatingChanged, this, &OverlayContentView::updateCreateButton);
    connect(&coordinator, &OverlayCoordinator::ankiStatusChanged, this, [this] {
        updateBanner();
        updateCreateButton();
    });
    // Message, success and notice arrive as separate signals, and their order is not fixed here:
    // cacheEditorImage sets the message first and the success flag after it. Redrawing on each of
    // the three lets the last one settle the row's colours.
    connect(state, &OverlayEditorState::statusMessageChanged, this, &OverlayContentView::updateStatusRow);
    connect(state, &OverlayEditorState::isSuccessChanged, this, &OverlayContentView::updateStatusRow);
    connect(state, &OverlayEditorState::isNoticeChanged, this, &OverlayContentView::updateStatusRow);
    connect(state, &OverlayEditorState::showApiKeyWarningChanged, this, [this] {
        if (m_state)
            Animations::setVisibleFaded(m_signInRow, m_state->showApiKeyWarning(), 300,
                                        m_state->showApiKeyWarning() ? QEasingCurve::OutQuad : QEasingCurve::InQuad);
    });
    // Hidden without a fade, so the row does not flash up when the editor opens.
    m_signInRow->setVisible(false);
    updateRows();
    updateBanner();
    updateCreateButton();
    updateStatusRow();
    updateHeaderButtons();
}

OverlayContentView::~OverlayContentView() = default;

// The long labels serve the stacked layout and the short ones the narrower side-by-side columns.
// Grammar and image occlusion need no case here, because wantsSideBySide is true for both at any
// height. shortBackLabel likewise has none for image occlusion, which gets no answer field.
QString OverlayContentView::frontLabel(const QString& type)
{
    if (type == basicReversed)
        return QStringLiteral("Front");
    if (type == vocabulary)
        return QStringLiteral("Word + IPA + Audio (Front)");
    return QStringLiteral("Question (Front)");
}

QString OverlayContentView::backLabel(const QString& type)
{
    if (type == basicReversed)
        return QStringLiteral("Back");
    if (type == vocabulary)
        return QStringLiteral("Image (Back)");
    return QStringLiteral("Answer (Back)");
}

QString OverlayContentView::shortFrontLabel(const QString& type)
{
    if (type == basicReversed)
        return QStringLiteral("Front");
    if (type == vocabulary)
        return QStringLiteral("Word + IPA");
    if (type == grammar)
        return QStringLiteral("Sentence");
    if (type == imageOcclusion)
        return QStringLiteral("Drop Diagram");
    return QStringLiteral("Question");
}

QString OverlayContentView::shortBackLabel(const QString& type)
{
    if (type == basicReversed)
        return QStringLiteral("Back");
    if (type == vocabulary)
        return QStringLiteral("Image");
    return QStringLiteral("Answer");
}

// Height decides for most types: a basic card 499 high puts its fields side by side, and at 500
// they are stacked. Grammar adds an image field below and image occlusion has a single field, so
// both use the one-row layout even in a tall panel. Without a view model the height alone counts.
bool OverlayContentView::wantsSideBySide() const
{
    const QString type = m_viewModel ? m_viewModel->cardType() : QString();
    return height() < 500 || type == grammar || type == imageOcclusion;
}

void OverlayContentView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 24, 24);
    painter.fillPath(panel, Theme::controlBackground());
}

// The status text is measured again on each resize, but the card area is rebuilt just when the
// choice flips. Going from 600 to 510 high keeps the editors; going on to 490 replaces them, and
// what they show then comes from the view model.
void OverlayContentView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitStatusText();
    if (wantsSideBySide() != m_sideBySide) {
        m_sideBySide = wantsSideBySide();
        rebuildCardArea();
    }
}

void OverlayContentView::appear()
{
    if (!m_state || !m_viewModel)
        return;
    // A grammar card starts in the answer field, the other types at the front. The state is told
    // first, and its change signal brings the focus to the widget through applyFocus.
    m_state->setFocusedField(m_viewModel->cardType() == grammar ? FocusedField::back : FocusedField::front);
}

// MARK: fixed rows

QWidget* OverlayContentView::buildHeader()
{
    auto* header = layout::container();
    header->setObjectName(QStringLiteral("editorHeader"));
    auto* row = layout::row(header, 8, QMargins(sidePadding, 20, sidePadding, 0));
    const QString iconPath = QStringLiteral(":/MenuBarIcon.svg");
    if (QFile::exists(iconPath)) {
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("editorHeaderIcon"));
        icon->setFixedSize(18, 18);
        // Fitted into 18 × 18 with its proportions kept, sharp on high-density screens.
        icon->setPixmap(QIcon(iconPath).pixmap(QSize(18, 18), devicePixelRatioF()));
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }
    row->addWidget(layout::text(QStringLiteral("Cardora"), Theme::font(TextStyle::headline), Theme::label()));
    row->addStretch();
    auto* close = new ChromelessButton;
    close->setObjectName(QStringLiteral("closeButton"));
    close->setSymbol(QStringLiteral("xmark.circle.fill"));
    close->setSymbolPixelSize(20);
    close->setForeground(Theme::secondaryLabel());
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->dismissFromOverlay();
    });
    row->addWidget(close);
    return header;
}

// The name is a stem for two object names: "aiError" gives "aiErrorText" for the label and
// "aiErrorRow" for the holder. The constructor finds the label by the first one, so a changed
// suffix would leave it with a null label that updateRows then writes to.
QWidget* OverlayContentView::buildWarningRow(const QString& name)
{
    RoundedBox* box = boxedRow(Theme::orange(), 0.1);
    auto* row = layout::row(box, 10, QMargins(sidePadding, 8, sidePadding, 8));
    row->addWidget(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 13, Theme::orange()));
    auto* text = layout::wrappingText(QString(), Theme::font(TextStyle::caption), Theme::secondaryLabel());
    text->setObjectName(name + QStringLiteral("Text"));
    row->addWidget(text, 1);
    QWidget* holder = padded(box);
    holder->setObjectName(name + QStringLiteral("Row"));
    return holder;
}

QWidget* OverlayContentView::buildGeneratingRow()
{
    RoundedBox* box = boxedRow(Theme::blue(), 0.1);
    auto* row = layout::row(box, 10, QMargins(sidePadding, 8, sidePadding, 8));
    auto* spinner = new ChromelessButton;
    spinner->setBusy(true);
    spinner->setSpinnerPixelSize(13);
    // The button is used for its spinner alone and must not react to the mouse.
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(spinner);
    row->addWidget(layout::text(QStringLiteral("AI is generating your flashcard..."), Theme::font(TextStyle::caption),
                                Theme::secondaryLabel()),
                   1);
    QWidget* holder = padded(box);
    holder->setObjectName(QStringLiteral("generatingRow"));
    return holder;
}

QWidget* OverlayContentView::buildBanner()
{
    RoundedBox* box = boxedRow(Theme::red(), 0.1);
    auto* row = layout::row(box, 10, QMargins(sidePadding, 8, sidePadding, 8));
    row->addWidget(new SymbolLabel(QStringLiteral("xmark.circle.fill"), 13, Theme::red()));
    auto* texts = layout::container();
    auto* column = layout::column(texts, 4);
    m_bannerText = layout::text(QString(), Theme::font(TextStyle::caption), Theme::secondaryLabel());
    m_bannerText->setObjectName(QStringLiteral("ankiStatusText"));
    column->addWidget(m_bannerText);
    m_installButton = new ChromelessButton(QStringLiteral("Install AnkiConnect"));
    m_installButton->setObjectName(QStringLiteral("installAnkiConnectButton"));
    m_installButton->setFont(Theme::font(TextStyle::caption2));
    m_installButton->setForeground(Theme::blue());
    m_installButton->setUnderlined(true);
    connect(m_installButton, &QAbstractButton::clicked, this, [this] { m_coordinator.showAnkiConnectInstructions(); });
    column->addWidget(m_installButton, 0, Qt::AlignLeft);
    row->addWidget(texts);
    row->addStretch();
    auto* retry = new ChromelessButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setSymbol(QStringLiteral("arrow.clockwise"));
    retry->setSpacing(4);
    retry->setFont(Theme::font(TextStyle::caption));
    retry->setForeground(Theme::blue());
    connect(retry, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->retryAnkiConnection();
    });
    row->addWidget(retry);
    QWidget* holder = padded(box);
    holder->setObjectName(QStringLiteral("ankiConnectionBanner"));
    return holder;
}

QWidget* OverlayContentView::buildSelectionRow()
{
    auto* selection = layout::container();
    selection->setObjectName(QStringLiteral("selectionRow"));
    auto* row = layout::row(selection, 12, QMargins(sidePadding, 0, sidePadding, 0));
    auto* pickers = layout::container();
    auto* column = layout::column(pickers, 8);

    auto* deckRow = layout::container();
    auto* deckLine = layout::row(deckRow, 8);
    deckLine->addWidget(layout::text(QStringLiteral("Deck:"), Theme::font(TextStyle::subheadline), Theme::secondaryLabel()));
    m_deckPicker = new HierarchicalDeckPicker(m_state->availableDecks(), m_state->selectedDeck());
    m_deckPicker->setObjectName(QStringLiteral("deckPicker"));
    // The deck runs both ways: a pick goes to the state's chooseDeck, and a deck the state settles
    // on by itself comes back to the picker below. The second connection has the picker as its
    // context, so it ends with the picker.
    connect(m_deckPicker, &HierarchicalDeckPicker::selectedDeckChanged, this, [this] {
        if (m_state)
            m_state->chooseDeck(m_deckPicker->selectedDeck());
    });
    connect(m_state, &OverlayEditorState::selectedDeckChanged, m_deckPicker, [this] {
        if (m_state)
            m_deckPicker->setSelectedDeck(m_state->selectedDeck());
    });
    deckLine->addWidget(m_deckPicker);
    deckLine->addStretch();
    column->addWidget(deckRow);

    auto* typeRow = layout::container();
    auto* typeLine = layout::row(typeRow, 8);
    typeLine->addWidget(layout::text(QStringLiteral("Type:"), Theme::font(TextStyle::subheadline), Theme::secondaryLabel()));
    m_typePicker = new CardTypePicker;
    m_typePicker->setObjectName(QStringLiteral("cardTypePicker"));
    QPointer<OverlayEditorState> state = m_state;
    // The picker asks for the types through this callback instead of holding a list, so the answer
    // fits the deck selected at that moment. These callbacks are not Qt connections and outlive
    // the state if it goes first; they then offer an empty list or do nothing.
    m_typePicker->offeredTypes = [state] {
        return state ? state->availableCardTypes(state->selectedDeck()) : QStringList{};
    };
    m_typePicker->onChosen = [state](const QString& type) {
        if (state)
            state->chooseCardType(type);
    };
    binding::bind(m_viewModel.data(), &OverlayViewModel::cardType, &OverlayViewModel::cardTypeChanged, m_typePicker,
                  [this](const QString& type) { m_typePicker->setSelectedCardType(type); });
    typeLine->addWidget(m_typePicker);
    typeLine->addStretch();
    column->addWidget(typeRow);

    row->addWidget(pickers);
    row->addStretch();
    m_toggleColumn = layout::container();
    m_toggleColumn->setObjectName(QStringLiteral("toggleColumn"));
    layout::column(m_toggleColumn, 6);
    row->addWidget(m_toggleColumn);
    row->addStretch();
    rebuildToggles();
    return selection;
}

// Runs when the card type or the deck changes, since both decide which toggles apply. takeAt hands
// over the layout item but not its widget, so both are deleted. The widgets go at once, not by
// deleteLater as in the card area, so a rebuild must never be started from a toggle's own handler.
void OverlayContentView::rebuildToggles()
{
    if (!m_state || !m_viewModel)
        return;
    QLayout* column = m_toggleColumn->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString type = m_viewModel->cardType();
    auto* ai = new FeatureToggle(FeatureToggle::Kind::ai);
    ai->setObjectName(QStringLiteral("aiToggle"));
    ai->setToolTip(QStringLiteral("Use AI to automatically generate flashcards from selected text"));
    binding::bindChecked(ai, m_state.data(), &OverlayEditorState::aiEnabled, &OverlayEditorState::setAiEnabled,
                         &OverlayEditorState::aiEnabledChanged);
    column->addWidget(ai);
    // The same test as OverlayCardSaver::strokeOrderFlag, less the switch itself. Keep the two
    // alike: the switch keeps its value while hidden, and the saver's test is what stops it from
    // acting on a deck or card type that shows no toggle.
    if (type == vocabulary && m_state->deckHasStrokeOrder(m_state->selectedDeck())) {
        auto* stroke = new FeatureToggle(FeatureToggle::Kind::strokeOrder);
        stroke->setObjectName(QStringLiteral("strokeOrderToggle"));
        stroke->setToolTip(QStringLiteral("Generate stroke order card for writing practice"));
        binding::bindChecked(stroke, m_state.data(), &OverlayEditorState::showStrokeOrder,
                             &OverlayEditorState::setShowStrokeOrder, &OverlayEditorState::showStrokeOrderChanged);
        column->addWidget(stroke);
    } else if (type == imageOcclusion) {
        auto* occlusion = new FeatureToggle(FeatureToggle::Kind::occlusionMode);
        occlusion->setObjectName(QStringLiteral("occlusionModeToggle"));
        binding::bindChecked(occlusion, m_state.data(), &OverlayEditorState::hideAllLabels,
                             &OverlayEditorState::setHideAllLabels, &OverlayEditorState::hideAllLabelsChanged);
        column->addWidget(occlusion);
    }
}

QWidget* OverlayContentView::buildStatusRow()
{
    m_statusBox = new RoundedBox;
    m_statusBox->setObjectName(QStringLiteral("statusBox"));
    m_statusBox->setRadius(8);
    QWidget* holder = padded(m_statusBox);
    holder->setObjectName(QStringLiteral("statusRow"));
    auto* row = layout::row(m_statusBox, 8, QMargins(statusPadding, 8, statusPadding, 8));
    // This stretch and the one after the text centre icon and message together.
    row->addStretch();
    m_statusIcon = new SymbolLabel(QStringLiteral("checkmark.circle.fill"), 13, Theme::green());
    m_statusIcon->setObjectName(QStringLiteral("statusIcon"));
    row->addWidget(m_statusIcon);
    // A notice of what is not saved takes two lines in a narrow panel.
    m_statusText = layout::wrappingText(QString(), Theme::font(TextStyle::subheadline), Theme::green(), nullptr,
                                        Qt::AlignLeft);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    row->addWidget(m_statusText);
    row->addStretch();
    return holder;
}

QWidget* OverlayContentView::buildSignInRow()
{
    auto* box = new RoundedBox;
    box->setFill(Theme::withOpacity(Theme::orange(), 0.3));
    box->setStroke(Theme::withOpacity(Theme::orange(), 0.5), 1);
    box->setRadius(8);
    auto* row = layout::row(box, 10, QMargins(sidePadding, 12, sidePadding, 12));
    row->addStretch();
    row->addWidget(new SymbolLabel(QStringLiteral("person.fill.questionmark"), 15, Theme::orange()));
    row->addWidget(layout::text(QStringLiteral("Sign in to use AI features"), Theme::font(TextStyle::subheadline),
                                Theme::label()));
    row->addStretch();
    QWidget* holder = padded(box);
    holder->setObjectName(QStringLiteral("signInWarningRow"));
    return holder;
}

QWidget* OverlayContentView::buildCreateButton()
{
    m_createButton = new ChromelessButton(texts::overlaySaveHint);
    m_createButton->setObjectName(QStringLiteral("createButton"));
    m_createButton->setFont(Theme::font(TextStyle::headline));
    m_createButton->setForeground(Qt::white);
    m_createButton->setFillsWidth(true);
    m_createButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_createButton->setPadding(QMargins(12, 8, 12, 8));
    m_createButton->setRadius(12);
    m_createButton->setSpinnerPixelSize(16);
    // The button's enabled look is renewed when creating or the connection changes, while
    // canCreate is asked again here, at the click, so the answer that counts is the current one.
    connect(m_createButton, &QAbstractButton::clicked, this, [this] {
        if (m_state && m_state->canCreate())
            m_state->createCard();
    });
    return padded(m_createButton);
}

void OverlayContentView::updateRows()
{
    if (!m_viewModel)
        return;
    // The labels are written even when their rows are hidden, so no old text is left to show up
    // later. An error waits while a generation runs: with both set, the generating row shows and
    // the error row does not. The translation row exists for vocabulary alone, hence the null
    // check.
    const auto limit = m_viewModel->characterLimitWarning();
    m_limitRow->setVisible(limit.has_value());
    m_limitText->setText(limit.value_or(QString()));
    m_generatingRow->setVisible(m_viewModel->isGenerating());
    const auto error = m_viewModel->aiError();
    m_errorRow->setVisible(error.has_value() && !m_viewModel->isGenerating());
    m_errorText->setText(error.value_or(QString()));
    if (m_translationRow) {
        const auto translation = m_viewModel->translation();
        m_translationRow->setVisible(translation.has_value());
        m_translationText->setText(translation.value_or(QString()));
    }
}

void OverlayContentView::updateBanner()
{
    const QString status = m_coordinator.ankiStatus();
    // Before the first check has answered nothing is known to be wrong.
    m_banner->setVisible(status != connected && status != checking);
    // The status is compared as text, letter for letter, so a change of wording in the coordinator
    // has to be made here too. The install link belongs to the one status that installing cures;
    // when Anki is closed, "Retry" is the way on.
    m_bannerText->setText(status == QStringLiteral("Anki is not running") ? QStringLiteral("Anki is not running - Please open Anki")
                                                                          : QStringLiteral("AnkiConnect is not installed"));
    m_installButton->setVisible(status == QStringLiteral("AnkiConnect not installed"));
}

void OverlayContentView::updateCreateButton()
{
    if (!m_state)
        return;
    // Grey covers two cases, a save under way and no connection, and the spinner tells them apart.
    // Whether the button can be pressed comes from canCreate, not from the colour.
    const bool creating = m_state->isCreating();
    const bool connectedNow = m_coordinator.ankiStatus() == connected;
    m_createButton->setBusy(creating);
    m_createButton->setText(creating ? QStringLiteral("Creating...") : texts::overlaySaveHint);
    m_createButton->setFill(creating || !connectedNow ? Theme::gray() : colorFromHex(QStringLiteral("1f2937")));
    m_createButton->setEnabled(m_state->canCreate());
}

void OverlayContentView::updateStatusRow()
{
    if (!m_state)
        return;
    // Success wins over notice, and a message with neither is a failure. "❌ Failed to save image"
    // with both flags off gives red text on a clear box, with the icon hidden because the text
    // brings its own cross. Without a message the old text and colours are left as they are, so
    // the row fades out with its words still in place.
    const auto message = m_state->statusMessage();
    const bool success = m_state->isSuccess();
    // A change that is not kept is a warning, not a failed action.
    const bool notice = m_state->isNotice();
    if (message) {
        m_statusText->setText(*message);
        const QColor colour = success ? Theme::green() : notice ? Theme::orange() : Theme::red();
        // As the settings window's band: on an orange tint, in the label's colour.
        m_statusBox->setFill(notice ? Theme::withOpacity(Theme::orange(), 0.15) : QColor(Qt::transparent));
        m_statusBox->setStroke(notice ? Theme::withOpacity(Theme::orange(), 0.5) : QColor(Qt::transparent), 1);
        layout::setTextColor(m_statusText, notice ? Theme::label() : colour);
        m_statusIcon->setSymbol(success ? QStringLiteral("checkmark.circle.fill")
                                : notice ? QStringLiteral("exclamationmark.triangle.fill")
                                         : QStringLiteral("xmark.circle.fill"));
        m_statusIcon->setColor(colour);
        // Failure texts carry their own cross; a second one beside it says nothing more.
        m_statusIcon->setVisible(!message->startsWith(QStringLiteral("❌")));
        // Must follow the icon's setVisible and the new text, since the measure depends on both.
        fitStatusText();
    }
    // A message that comes while the row fades out keeps it.
    if (message.has_value() != Animations::fadesToVisible(m_statusRow))
        Animations::setVisibleFaded(m_statusRow, message.has_value(), 200);
}

// A wrapping label between two stretches would break early, so it gets a minimum width: the text
// on one line plus a pixel, but no more than the panel has room for. In a panel 400 wide with an
// icon of 13, room is 400 - 40 - 24 - 21 = 315. A line of 200 asks for 201 and stays whole; a line
// of 500 gets 315 and wraps. isVisibleTo asks about the icon within its row, so the sum is right
// while the row itself is still hidden. A tiny panel gives 0, never a negative width.
void OverlayContentView::fitStatusText()
{
    const int icon = m_statusIcon->isVisibleTo(m_statusRow) ? m_statusIcon->sizeHint().width() + 8 : 0;
    const int room = width() - 2 * sidePadding - 2 * statusPadding - icon;
    const int line = m_statusText->fontMetrics().horizontalAdvance(m_statusText->text());
    m_statusText->setMinimumWidth(qMax(0, qMin(line + 1, room)));
}

// MARK: the rows of the card type

void OverlayContentView::rebuildCardArea()
{
    if (!m_viewModel || !m_state)
        return;
    // Recorded before the build, because the field builders read it for labels and widgets, and
    // the cardTypeChanged handler compares against it.
    m_builtCardType = m_viewModel->cardType();
    QLayout* column = m_cardArea->layout();
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Out of the tree at once; deleted once the current event is done,
            // since the rebuild may run inside one of its editors' handlers.
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
    // The old row and zone are only waiting for deletion, so updateRows and applyFocus must not
    // reach them at the end of this method. m_translationText needs no reset: it is used just
    // where m_translationRow is set.
    m_translationRow = nullptr;
    m_imageDropZone = nullptr;
    const QString type = m_builtCardType;
    // The constructor gave this area a vertical layout; the cast is needed for addWidget with a
    // stretch factor, which QLayout itself does not have.
    auto* area = static_cast<QVBoxLayout*>(column);
    if (type == cloze)
        area->addWidget(OverlayCardTypeRows::clozeRow(m_state));
    if (type == grammar)
        area->addWidget(OverlayCardTypeRows::grammarRow(m_viewModel, m_state));
    if (type == vocabulary)
        {
        QLabel* text = nullptr;
        m_translationRow = OverlayCardTypeRows::translationRow(text);
        m_translationText = text;
        area->addWidget(m_translationRow);
    }
    // Side by side, question and answer share the width equally, and image occlusion leaves all of
    // it to the diagram. Stacked, they share the height instead. That branch can build the answer
    // unasked, since image occlusion never reaches it.
    if (m_sideBySide) {
        auto* fields = layout::container();
        fields->setObjectName(QStringLiteral("sideBySideFields"));
        auto* row = layout::row(fields, 16, QMargins(sidePadding, 0, sidePadding, 0));
        row->addWidget(buildQuestionField(), 1);
        if (type != imageOcclusion)
            row->addWidget(buildAnswerField(), 1);
        area->addWidget(fields, 1);
    } else {
        QWidget* question = padded(buildQuestionField());
        question->setObjectName(QStringLiteral("stackedQuestion"));
        QWidget* answer = padded(buildAnswerField());
        answer->setObjectName(QStringLiteral("stackedAnswer"));
        area->addWidget(question, 1);
        area->addWidget(answer, 1);
    }
    if (type == grammar)
        {
        ImageDropZoneView* zone = nullptr;
        area->addWidget(OverlayCardTypeRows::imageField(m_viewModel, zone));
        m_imageDropZone = zone;
    }
    // The new widgets know nothing of the current state yet. These calls set row visibility and
    // texts, then the header buttons, and last the outlines and keyboard focus, so that a rebuild
    // during typing returns the focus to the editor of the same side.
    updateRows();
    updateHeaderButtons();
    applyFocus();
}

QWidget* OverlayContentView::wrapEditor(FocusAwareTextEditor* editor, bool front)
{
    auto* box = new RoundedBox;
    box->setFill(Theme::textBackground());
    box->setRadius(16);
    auto* column = layout::column(box, 0, QMargins(8, 8, 8, 8));
    column->addWidget(editor);
    // 60 for the editor and 8 of margin above and below it.
    box->setMinimumHeight(60 + 16);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    (front ? m_questionBox : m_answerBox) = box;
    return box;
}

void OverlayContentView::bindEditor(FocusAwareTextEditor* editor, bool front)
{
    editor->setFont(Theme::systemFont(13));
    editor->setFrameShape(QFrame::NoFrame);
    OverlayViewModel* vm = m_viewModel;
    // The side is chosen once, here, as member pointers; the bindings below are then the same code
    // for front and back. Each pair of functions has to share one signature for this to compile.
    const auto text = front ? &OverlayViewModel::frontText : &OverlayViewModel::backText;
    const auto setText = front ? &OverlayViewModel::setFrontText : &OverlayViewModel::setBackText;
    const auto textChanged = front ? &OverlayViewModel::frontTextChanged : &OverlayViewModel::backTextChanged;
    const auto reset = front ? &OverlayViewModel::shouldResetFrontCursor : &OverlayViewModel::shouldResetBackCursor;
    const auto setReset = front ? &OverlayViewModel::setShouldResetFrontCursor : &OverlayViewModel::setShouldResetBackCursor;
    const auto resetChanged = front ? &OverlayViewModel::shouldResetFrontCursorChanged
                                    : &OverlayViewModel::shouldResetBackCursorChanged;
    // The reset flag is read when the text arrives, so a reset asked for before the text is set
    // reaches the editor together with it.
    binding::bind(vm, text, textChanged, editor, [editor, vm, reset](const QString& value) {
        editor->setText(value, std::invoke(reset, vm));
    });
    // The comparison breaks the circle: text that came from the view model and is reported back by
    // the editor equals the stored value and is not written again. Typed text differs and goes
    // through.
    connect(editor, &FocusAwareTextEditor::textEdited, vm, [vm, text, setText](const QString& value) {
        if (std::invoke(text, vm) != value)
            std::invoke(setText, vm, value);
    });
    // A one-shot request: act on it, then clear it on the next turn.
    binding::bind(vm, reset, resetChanged, editor, [editor, vm, setReset](bool wanted) {
        if (!wanted)
            return;
        editor->resetCursor();
        // The timer is tied to the editor's life, not the model's, so the model is watched by its
        // own QPointer. Waiting one turn keeps the flag from changing inside its own change
        // signal.
        QPointer<OverlayViewModel> model(vm);
        QTimer::singleShot(0, editor, [model, setReset] {
            if (model)
                std::invoke(setReset, model.data(), false);
        });
    });
    QPointer<OverlayEditorState> state = m_state;
    // A copy is enough, because each place that changes m_sideBySide rebuilds the card area right
    // after, and with it these editors. A change without a rebuild would leave Tab acting on the
    // old layout.
    const bool sideBySide = m_sideBySide;
    if (front) {
        connect(editor, &FocusAwareTextEditor::selectedTextChanged, this, [state](const QString& selected) {
            if (state)
                state->setFrontSelectedText(selected);
        });
        connect(editor, &FocusAwareTextEditor::tabPressed, this, [state, sideBySide](const QString&) {
            if (state)
                state->handleQuestionTab(sideBySide);
        });
        connect(editor, &FocusAwareTextEditor::focusGained, this, [state] {
            if (state)
                state->setFocusedField(FocusedField::front);
        });
    } else {
        connect(editor, &FocusAwareTextEditor::selectedTextChanged, this, [state](const QString& selected) {
            if (state)
                state->setBackSelectedText(selected);
        });
        // Unlike the question's Tab, this one passes the selected text on, and gaining focus calls
        // a method of its own in the state instead of setting the field directly.
        connect(editor, &FocusAwareTextEditor::tabPressed, this, [state, sideBySide](const QString& selected) {
            if (state)
                state->handleAnswerTab(selected, sideBySide);
        });
        connect(editor, &FocusAwareTextEditor::focusGained, this, [state] {
            if (state)
                state->handleAnswerFocusGained();
        });
    }
}

// Builds the front for the type recorded by rebuildCardArea. The three pointers are cleared first
// and then one side is filled: a drop zone for image occlusion, otherwise an editor with its box.
// applyFocus relies on the nulls to tell which of them to outline. The header buttons get their
// visibility later, from updateHeaderButtons.
QWidget* OverlayContentView::buildQuestionField()
{
    const QString type = m_builtCardType;
    auto* field = layout::container();
    field->setObjectName(QStringLiteral("questionField"));
    auto* column = layout::column(field, 8);
    auto* header = layout::container();
    header->setObjectName(QStringLiteral("questionHeader"));
    auto* row = layout::row(header, 6);
    auto* label = layout::text(m_sideBySide ? shortFrontLabel(type) : frontLabel(type),
                               Theme::font(TextStyle::subheadline), Theme::secondaryLabel());
    label->setObjectName(QStringLiteral("questionLabel"));
    row->addWidget(label);
    row->addStretch();
    const int iconSize = m_sideBySide ? 12 : 14;
    m_invertButton = headerIconButton(QStringLiteral("arrow.triangle.2.circlepath"), iconSize, QStringLiteral("invertButton"));
    m_invertButton->setToolTip(QStringLiteral("Switch question focus (invert Q/A)"));
    connect(m_invertButton, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->invertQuestionAndAnswer();
    });
    row->addWidget(m_invertButton);
    m_regenerateButton = headerIconButton(QStringLiteral("arrow.clockwise"), iconSize, QStringLiteral("regenerateButton"));
    connect(m_regenerateButton, &QAbstractButton::clicked, this, [this] {
        if (m_state)
            m_state->regenerateFromCapturedText();
    });
    row->addWidget(m_regenerateButton);
    column->addWidget(header);

    m_questionEditor = nullptr;
    m_questionBox = nullptr;
    m_questionDropZone = nullptr;
    if (type == imageOcclusion) {
        m_questionDropZone = new ImageDropZoneView(m_viewModel);
        m_questionDropZone->setObjectName(QStringLiteral("questionDropZone"));
        m_questionDropZone->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(m_questionDropZone, 1);
    } else {
        m_questionEditor = new FocusAwareTextEditor(QStringLiteral("Question"));
        m_questionEditor->setObjectName(QStringLiteral("questionEditor"));
        bindEditor(m_questionEditor, true);
        column->addWidget(wrapEditor(m_questionEditor, true), 1);
    }
    return field;
}

// The vocabulary card's back is its picture, so it gets a drop zone where other types have an
// editor. Each drop zone is given the same view model, so the picture is not tied to the widget
// that a rebuild throws away.
QWidget* OverlayContentView::buildAnswerField()
{
    const QString type = m_builtCardType;
    auto* field = layout::container();
    field->setObjectName(QStringLiteral("answerField"));
    auto* column = layout::column(field, 8);
    auto* label = layout::text(m_sideBySide ? shortBackLabel(type) : backLabel(type), Theme::font(TextStyle::subheadline),
                               Theme::secondaryLabel());
    label->setObjectName(QStringLiteral("answerLabel"));
    column->addWidget(label);
    m_answerEditor = nullptr;
    m_answerBox = nullptr;
    m_answerDropZone = nullptr;
    if (type == vocabulary) {
        m_answerDropZone = new ImageDropZoneView(m_viewModel);
        m_answerDropZone->setObjectName(QStringLiteral("answerDropZone"));
        m_answerDropZone->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        column->addWidget(m_answerDropZone, 1);
    } else {
        m_answerEditor = new FocusAwareTextEditor(QStringLiteral("Answer"));
        m_answerEditor->setObjectName(QStringLiteral("answerEditor"));
        bindEditor(m_answerEditor, false);
        column->addWidget(wrapEditor(m_answerEditor, false), 1);
    }
    return field;
}

void OverlayContentView::updateHeaderButtons()
{
    if (!m_state || !m_viewModel)
        return;
    if (m_invertButton)
        m_invertButton->setVisible(m_state->showsInvertButton());
    if (m_regenerateButton) {
        // The tooltip names the card type, which is why a type change has to run this method even
        // when the buttons' visibility stays the same.
        m_regenerateButton->setVisible(m_state->showsRegenerateButton());
        m_regenerateButton->setToolTip(QStringLiteral("Regenerate flashcard as ") + m_viewModel->cardType()
                                       + QStringLiteral(" card from original text"));
    }
}

void OverlayContentView::applyFocus()
{
    if (!m_state)
        return;
    // Outlines are drawn on each call, the keyboard focus is moved by the outermost one alone. Say
    // the state names the back: its box gets the blue 2-pixel line, the flag goes up and the
    // answer editor takes the focus. That reports to the state, which may signal a change and land
    // here again; the inner call redraws the outlines and stops at the flag. Without it the two
    // could keep calling each other. Drop zones are told to look focused, but the keyboard focus
    // is not moved to them here.
    const FocusedField focus = m_state->focusedField();
    const auto stroke = [](RoundedBox* box, bool focused) {
        if (box)
            box->setStroke(focused ? Theme::blue() : Theme::withOpacity(Theme::blue(), 0.3), focused ? 2 : 1);
    };
    stroke(m_questionBox, focus == FocusedField::front);
    stroke(m_answerBox, focus == FocusedField::back);
    if (m_questionDropZone)
        m_questionDropZone->setFocused(focus == FocusedField::front);
    if (m_answerDropZone)
        m_answerDropZone->setFocused(focus == FocusedField::back);
    if (m_imageDropZone)
        m_imageDropZone->setFocused(focus == FocusedField::image);
    // Taking the focus reports it back through the state; once is enough.
    if (m_applyingFocus)
        return;
    m_applyingFocus = true;
    if (focus == FocusedField::front && m_questionEditor)
        m_questionEditor->setFocused(true);
    else if (focus == FocusedField::back && m_answerEditor)
        m_answerEditor->setFocused(true);
    m_applyingFocus = false;
}

} // namespace cardora
