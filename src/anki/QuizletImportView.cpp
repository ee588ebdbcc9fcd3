/*
 * Shows a form for pasted Quizlet text, a deck name and a card type, and runs the import into
 * Anki. Edits are stored in members, and refresh() derives the option rows, status panel and
 * button from them, while focus flags drive the field outlines separately. An import parses the
 * text, waits for the client as a coroutine, then reports through setImportStatus(). A generation
 * number ties each result and delayed reset to the run it came from, since the page may close or
 * start another run meanwhile.
 */
#include "anki/QuizletImportView.h"

#include "anki/AnkiConnectService.h"
#include "anki/QuizletImportError.h"
#include "anki/QuizletParser.h"
#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/HexColor.h"
#include "controls/Layout.h"
#include "controls/NumberBadge.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/TabAwareTextEditor.h"
#include "controls/Theme.h"
#include "base/DetachedTask.h"
#include "base/Errors.h"
#include "base/Log.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace cardora {

namespace {

// Both the title of the first row and the card type handed to the client. The reversed title below
// is only a row title: selectCardType() turns it into this type plus a flag.
const QString kBasic = QStringLiteral("Basic");
const QString kBasicReversed = QStringLiteral("Basic (and reversed)");
const QString kImportFailed = QStringLiteral("Failed to add cards to Anki. Is AnkiConnect running?");
// A run that added nothing is a failure, not a success of 0 cards.
const QString kNothingAdded =
    QStringLiteral("No cards were added to Anki. They may already be in this deck, or Anki refused them.");
const QString kSomeNotAdded = QStringLiteral("The other cards were not added. They may already be in this deck.");

// Names for the log only; the user reads the error's own description.
QString caseName(QuizletImportError::Kind kind)
{
    switch (kind) {
    case QuizletImportError::Kind::EmptyInput: return QStringLiteral("emptyInput");
    case QuizletImportError::Kind::InvalidFormat: return QStringLiteral("invalidFormat");
    case QuizletImportError::Kind::NoCardsFound: return QStringLiteral("noCardsFound");
    }
    return {};
}

// True for 18 of 20 cards, false for 20 of 20. A run that added 0 does not get here as a success,
// because performImport() reports it as an error.
bool isPartial(const QuizletImportView::ImportStatus& status)
{
    return status.kind == QuizletImportView::ImportStatus::Kind::success && status.cardCount < status.totalCount;
}

// One card-type option: a row that selects its title when clicked.
class CardTypeOption : public RoundedBox {
public:
    // The row starts without fill, stroke or a chosen state; the page's first refresh() supplies
    // them through setSelected().
    CardTypeOption(const QString& title, const QString& subtitle, QColor accent, std::function<void()> onTap)
        : m_accent(accent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        setRadius(12);
        auto* row = layout::row(this, 12, QMargins(12, 12, 12, 12));
        m_symbol = new SymbolLabel(QStringLiteral("circle"), 20, Theme::gray());
        row->addWidget(m_symbol, 0, Qt::AlignVCenter);
        auto* texts = layout::column(nullptr, 4);
        m_title = layout::text(title, Theme::font(TextStyle::body), Theme::label());
        texts->addWidget(m_title);
        texts->addWidget(layout::text(subtitle, Theme::font(TextStyle::caption), Theme::secondaryLabel()));
        row->addLayout(texts);
        row->addStretch();
    }

    // Only paints the row. The choice itself lives in the page, so a click goes through m_onTap to
    // selectCardType(), whose refresh() then calls this on both rows.
    void setSelected(bool selected)
    {
        m_selected = selected;
        m_symbol->setSymbol(selected ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
        m_symbol->setColor(selected ? m_accent : Theme::gray());
        m_title->setFont(Theme::font(TextStyle::body, selected ? QFont::DemiBold : QFont::Normal));
        setFill(selected ? Theme::withOpacity(m_accent, 0.1) : QColor(Qt::transparent));
        setStroke(selected ? m_accent : Theme::withOpacity(Theme::gray(), 0.2), 1);
    }
    bool isSelected() const { return m_selected; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Releasing the button outside the row cancels the click, as with an ordinary push button.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    QColor m_accent;
    std::function<void()> m_onTap;
    SymbolLabel* m_symbol;
    QLabel* m_title;
    bool m_selected = false;
};

// Gives a block its 32-pixel side margins. The wrapper has no parent until the caller adds it to a
// layout, which then hands it to the page.
QWidget* section(QWidget* content, int top = 0)
{
    auto* wrapper = new QWidget;
    layout::column(wrapper, 0, QMargins(32, top, 32, 0))->addWidget(content);
    return wrapper;
}

} // namespace

QuizletImportView::QuizletImportView(AnkiConnectService& anki, QWidget* parent)
    : QWidget(parent), m_anki(anki),
      m_settingsButtonColor(colorFromHex(QStringLiteral("1f2937")))
{
    setObjectName(QStringLiteral("quizletImportView"));
    auto* content = new QWidget;
    auto* column = layout::column(content, 24, QMargins(0, 0, 0, 32));
    column->addWidget(section(buildHeader(), 32));
    column->addWidget(section(buildInstructions()));
    column->addWidget(section(buildPasteSection()));
    column->addWidget(section(buildDeckSection()));
    column->addWidget(section(buildCardTypeSection()));
    column->addWidget(section(layout::divider()));
    // The wrapper, not the panel, is what gets hidden, so its place in the column closes up too.
    // refresh() finds it again as the panel's parent, so the panel must stay its direct child.
    auto* statusSection = section(buildStatusPanel());
    statusSection->setObjectName(QStringLiteral("statusSection"));
    statusSection->hide();
    column->addWidget(statusSection);

    m_importButton = new ChromelessButton;
    m_importButton->setObjectName(QStringLiteral("importButton"));
    m_importButton->setFont(Theme::font(TextStyle::title3, QFont::DemiBold));
    m_importButton->setForeground(Theme::white());
    m_importButton->setFillsWidth(true);
    m_importButton->setPadding(QMargins(0, 14, 0, 14));
    m_importButton->setRadius(14);
    m_importButton->setSpacing(8);
    connect(m_importButton, &QAbstractButton::clicked, this, &QuizletImportView::startImport);
    column->addWidget(section(m_importButton));
    column->addStretch();
    auto* scroll = layout::verticalScroll(content, false);
    scroll->setObjectName(QStringLiteral("quizletImportScroll"));
    layout::column(this, 0)->addWidget(scroll);

    // Must come after all sections are built: both calls use the option rows, status panel, button
    // and fields without checking for null.
    refresh();
    refreshFieldOutlines();
}

QWidget* QuizletImportView::buildHeader()
{
    auto* header = new QWidget;
    auto* column = layout::column(header, 8);
    column->addWidget(layout::text(QStringLiteral("Import from Quizlet"), Theme::font(TextStyle::largeTitle, QFont::Bold),
                                   Theme::label()));
    column->addWidget(layout::text(QStringLiteral("Convert your Quizlet study sets into Anki flashcards"),
                                   Theme::font(TextStyle::body), Theme::secondaryLabel()));
    return header;
}

QWidget* QuizletImportView::buildInstructions()
{
    auto* box = new RoundedBox;
    box->setObjectName(QStringLiteral("instructionsBox"));
    box->setFill(Theme::textBackground());
    box->setRadius(settingsButtonCornerRadius);
    box->setStroke(Theme::withOpacity(Theme::gray(), 0.2), 1);
    auto* column = layout::column(box, 12, QMargins(16, 16, 16, 16));

    auto* title = layout::row(nullptr, 8);
    title->addWidget(new SymbolLabel(QStringLiteral("info.circle.fill"), Theme::pixelSize(TextStyle::headline) + 2,
                                     Theme::blue()),
                     0, Qt::AlignVCenter);
    title->addWidget(layout::text(QStringLiteral("How to Export from Quizlet"), Theme::font(TextStyle::headline),
                                  Theme::label()),
                     0, Qt::AlignVCenter);
    title->addStretch();
    column->addLayout(title);

    // The separators named in the fourth step also appear in the caption under the editor; change
    // both together.
    const QStringList steps{
        QStringLiteral("Open your Quizlet study set"),
        QStringLiteral("If you don't own the deck, make a copy first to export it"),
        QStringLiteral("Click the ••• menu → Export"),
        QStringLiteral("Select 'Custom' and use: -*- between term/answer, -+- between cards"),
        QStringLiteral("Copy the exported text"),
        QStringLiteral("Paste below and click Import"),
    };
    auto* list = layout::column(nullptr, 8);
    for (int i = 0; i < steps.size(); ++i) {
        auto* row = layout::row(nullptr, 8);
        // The number comes from the position, so steps can be added or moved without renumbering.
        row->addWidget(new NumberBadge(i + 1, 20, Theme::font(TextStyle::caption, QFont::DemiBold)), 0, Qt::AlignTop);
        row->addWidget(layout::wrappingText(steps.at(i), Theme::font(TextStyle::body), Theme::secondaryLabel()), 1);
        list->addLayout(row);
    }
    column->addLayout(list);
    return box;
}

QWidget* QuizletImportView::buildPasteSection()
{
    auto* section = new QWidget;
    auto* column = layout::column(section, 8);
    column->addWidget(layout::text(QStringLiteral("Paste Quizlet Export"), Theme::font(TextStyle::headline), Theme::label()));

    m_editorArea = new RoundedBox;
    m_editorArea->setObjectName(QStringLiteral("editorArea"));
    m_editorArea->setFill(Theme::textBackground());
    m_editorArea->setRadius(settingsButtonCornerRadius);
    m_editor = new TabAwareTextEditor([this] { moveFocusToDeckName(); });
    m_editor->setObjectName(QStringLiteral("importTextEditor"));
    // The editor itself is 200 to 300 high; the area adds its insets.
    m_editor->setMinimumHeight(200);
    // With the 12-pixel insets above and below, the surrounding box can be 224 to 324 pixels high.
    m_editor->setMaximumHeight(300);
    m_editor->setPlaceholderText(QStringLiteral("Paste your Quizlet export here (tab-delimited or CSV format)"));
    QPalette colours = m_editor->palette();
    colours.setColor(QPalette::PlaceholderText, Theme::withOpacity(Theme::secondaryLabel(), 0.5));
    m_editor->setPalette(colours);
    // Lets eventFilter() follow the focus, which decides how the box around the editor is
    // outlined.
    m_editor->installEventFilter(this);
    connect(m_editor, &TabAwareTextEditor::textEdited, this, [this](const QString& text) {
        // Text that is already stored is an echo of a change made in code, not an edit. Stopping
        // here avoids a second refresh and a second formChanged.
        if (text == m_importText)
            return;
        m_importText = text;
        refresh();
        emit formChanged();
    });
    layout::column(m_editorArea, 0, QMargins(12, 12, 12, 12))->addWidget(m_editor);
    column->addWidget(m_editorArea);

    column->addWidget(layout::wrappingText(
        QStringLiteral("Auto-detects custom delimiters (-*- and -+-), tab-delimited, or CSV format"),
        Theme::font(TextStyle::caption), Theme::secondaryLabel()));
    return section;
}

QWidget* QuizletImportView::buildDeckSection()
{
    auto* section = new QWidget;
    auto* column = layout::column(section, 8);
    column->addWidget(layout::text(QStringLiteral("Deck Name"), Theme::font(TextStyle::headline), Theme::label()));
    m_deckField = new QLineEdit;
    m_deckField->setObjectName(QStringLiteral("deckNameField"));
    m_deckField->setPlaceholderText(QStringLiteral("Enter deck name"));
    m_deckField->setFont(Theme::font(TextStyle::body));
    m_deckField->installEventFilter(this);
    // textChanged also fires for changes made in code. When resetForm() empties the field,
    // m_deckName is already empty, so the handler returns at once; setDeckName() relies on it to
    // emit formChanged.
    connect(m_deckField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text == m_deckName)
            return;
        m_deckName = text;
        refresh();
        emit formChanged();
    });
    column->addWidget(m_deckField);
    column->addWidget(layout::wrappingText(QStringLiteral("The deck will be created in Anki with this name"),
                                           Theme::font(TextStyle::caption), Theme::secondaryLabel()));
    return section;
}

QWidget* QuizletImportView::buildCardTypeSection()
{
    auto* section = new QWidget;
    auto* column = layout::column(section, 8);
    column->addWidget(layout::text(QStringLiteral("Card Type"), Theme::font(TextStyle::headline), Theme::label()));
    auto* options = layout::column(nullptr, 12);
    const QList<std::pair<QString, QString>> rows{
        {kBasic, QStringLiteral("Term → Definition (one direction)")},
        {kBasicReversed, QStringLiteral("Both Term → Definition and Definition → Term")},
    };
    for (const auto& [title, subtitle] : rows) {
        auto* option = new CardTypeOption(title, subtitle, m_settingsButtonColor,
                                          [this, title = title] { selectCardType(title); });
        // refresh() tells the two rows apart by these object names, so they are more than labels
        // for lookup.
        option->setObjectName(title == kBasic ? QStringLiteral("cardTypeBasic") : QStringLiteral("cardTypeReversed"));
        m_options << option;
        options->addWidget(option);
    }
    column->addLayout(options);
    return section;
}

QWidget* QuizletImportView::buildStatusPanel()
{
    // The symbol, colours and empty texts set here are placeholders; refresh() replaces them
    // before the panel is shown for a status.
    m_statusPanel = new RoundedBox;
    m_statusPanel->setObjectName(QStringLiteral("statusPanel"));
    m_statusPanel->setRadius(12);
    auto* row = layout::row(m_statusPanel, 12, QMargins(16, 16, 16, 16));
    m_statusSymbol = new SymbolLabel(QStringLiteral("arrow.down.circle.fill"), 20, Theme::blue());
    m_statusSymbol->setObjectName(QStringLiteral("statusSymbol"));
    row->addWidget(m_statusSymbol, 0, Qt::AlignVCenter);
    auto* texts = layout::column(nullptr, 4);
    m_statusTitle = layout::text({}, Theme::font(TextStyle::headline), Theme::blue());
    m_statusTitle->setObjectName(QStringLiteral("statusTitle"));
    m_statusMessage = layout::wrappingText({}, Theme::font(TextStyle::caption), Theme::secondaryLabel());
    m_statusMessage->setObjectName(QStringLiteral("statusMessage"));
    texts->addWidget(m_statusTitle);
    texts->addWidget(m_statusMessage);
    row->addLayout(texts, 1);
    return m_statusPanel;
}

void QuizletImportView::setImportText(const QString& text)
{
    m_editor->setText(text);
    // Works whether or not the editor reports a change made in code: if its handler has already
    // stored the text, nothing is left to do and formChanged is not sent twice.
    if (m_importText != text) {
        m_importText = text;
        refresh();
        emit formChanged();
    }
}

void QuizletImportView::setDeckName(const QString& name)
{
    // A differing text reaches the textChanged handler, which announces the change. Setting the
    // name the field already shows emits nothing.
    if (m_deckField->text() != name)
        m_deckField->setText(name);
    m_deckName = name;
    refresh();
}

bool QuizletImportView::canImport() const
{
    // Only a running import blocks a new one. After an error or a success the button works again,
    // even before the delayed reset, which is why runs are numbered.
    return !m_importText.isEmpty() && !m_deckName.isEmpty() && m_importStatus.kind != ImportStatus::Kind::importing;
}

void QuizletImportView::startImport()
{
    // Repeats the test behind the button's enabled state, so a call from elsewhere cannot start a
    // second run beside the first.
    if (!canImport())
        return;
    startDetached(performImport(), QStringLiteral("Import error"));
}

// A QCoro task runs at once up to its first wait, so the importing status and parse errors are set
// before startImport() gets the task back. After the wait the page may be gone: members may be
// touched only once self has been checked.
QCoro::Task<void> QuizletImportView::performImport()
{
    QPointer<QuizletImportView> self(this);
    // Example: run 1 succeeds and the user starts run 2 before the form resets. The counter is now
    // 2, so the timer of run 1 finds 1 and leaves the form alone.
    const int generation = ++m_importGeneration;
    setImportStatus(ImportStatus::importing());

    QList<QuizletCard> cards;
    try {
        // Parsing comes before any request, so unreadable text leaves Anki untouched and creates
        // no deck.
        cards = QuizletParser::parseQuizletExport(m_importText);
    } catch (const QuizletImportError& error) {
        setImportStatus(ImportStatus::error(error.description()));
        logLine(QStringLiteral("❌ Parse error: ") + caseName(error.kind()));
        co_return;
    }
    logLine(QStringLiteral("📥 Parsed %1 cards, importing to deck '%2'...").arg(cards.size()).arg(m_deckName));

    // The fields stay editable during the wait. These copies live in the coroutine and keep the
    // run on the values it started with.
    const QString deckName = m_deckName;
    const QString cardType = m_selectedCardType;
    const bool reversed = m_reverseCards;
    int added = 0;
    try {
        // The client copies what it needs before it first waits.
        added = co_await m_anki.importQuizletCards(deckName, cards, cardType, reversed);
    } catch (const std::exception& error) {
        logLine(QStringLiteral("❌ Import error: ") + describeError(error));
        // The failure is logged in any case, but shown only if the page still exists and this is
        // its latest run.
        if (self && generation == self->m_importGeneration)
            self->setImportStatus(ImportStatus::error(kImportFailed));
        co_return;
    }
    // A page closed meanwhile, or an import started after this one, keeps its state.
    if (!self || generation != self->m_importGeneration)
        co_return;

    if (added <= 0) {
        // Keep the form so the user can fix the deck or retry.
        setImportStatus(ImportStatus::error(kNothingAdded));
        co_return;
    }
    // The total is the number of parsed cards. With 20 parsed and 18 added, the status counts as
    // partial and the panel turns orange.
    setImportStatus(ImportStatus::success(added, int(cards.size())));
    // Dies with the page; a newer import keeps its own state.
    QTimer::singleShot(m_resetDelayMs, this, [this, generation] {
        // The generation alone is not enough: if the form was already reset, no new run has begun
        // but the status is idle, and a second reset would wipe what the user has typed since.
        if (generation == m_importGeneration && m_importStatus.kind == ImportStatus::Kind::success)
            resetForm();
    });
}

void QuizletImportView::selectCardType(const QString& title)
{
    // The reversed choice is kept as the basic type with a flag, the pair that refresh() reads
    // back to mark the row and performImport() passes on.
    if (title == kBasicReversed) {
        m_selectedCardType = kBasic;
        m_reverseCards = true;
    } else {
        m_selectedCardType = title;
        m_reverseCards = false;
    }
    refresh();
    emit formChanged();
}

QString QuizletImportView::statusTitle(const ImportStatus& status)
{
    switch (status.kind) {
    case ImportStatus::Kind::success:
        // A partial import has the success kind too, so it must be told apart before the general
        // wording is used.
        if (isPartial(status))
            return QStringLiteral("Imported %1 of %2 cards").arg(status.cardCount).arg(status.totalCount);
        return QStringLiteral("Successfully imported %1 cards!").arg(status.cardCount);
    case ImportStatus::Kind::error: return QStringLiteral("Import failed");
    case ImportStatus::Kind::importing: return QStringLiteral("Importing...");
    case ImportStatus::Kind::idle: return {};
    }
    return {};
}

void QuizletImportView::resetForm()
{
    // The members are emptied before the widgets, so the change handlers see equal text and stay
    // silent. Listeners then get one formChanged at the end, with the whole form already reset.
    m_importText.clear();
    m_deckName.clear();
    m_editor->setText({});
    m_deckField->clear();
    m_selectedCardType = kBasic;
    m_reverseCards = false;
    m_textEditorFocused = false;
    m_deckNameFocused = false;
    if (m_editor->hasFocus())
        m_editor->clearFocus();
    if (m_deckField->hasFocus())
        m_deckField->clearFocus();
    // This also refreshes the page, but only if the status changes. The delayed reset runs in the
    // success state, so there it does.
    setImportStatus(ImportStatus::idle());
    refreshFieldOutlines();
    emit formChanged();
}

void QuizletImportView::moveFocusToDeckName()
{
    // The flags are set directly because Qt sends no focus events while the window is inactive;
    // the outlines are right either way.
    m_deckNameFocused = true;
    m_textEditorFocused = false;
    m_deckField->setFocus(Qt::TabFocusReason);
    refreshFieldOutlines();
}

bool QuizletImportView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const bool focused = event->type() == QEvent::FocusIn;
        if (watched == m_editor)
            m_textEditorFocused = focused;
        else if (watched == m_deckField)
            m_deckNameFocused = focused;
        refreshFieldOutlines();
    }
    // The event is only observed. Consuming it here would keep the field from handling its own
    // focus change, such as showing the cursor.
    return QWidget::eventFilter(watched, event);
}

void QuizletImportView::setImportStatus(const ImportStatus& status)
{
    // An unchanged status emits nothing. Two equal failures in a row are still both announced,
    // because each run passes through the importing status in between.
    if (status == m_importStatus)
        return;
    m_importStatus = status;
    refresh();
    emit importStatusChanged();
}

// Derives the display from the members and writes neither to the text fields nor to the form
// state, so the change handlers can call it without causing a loop.
void QuizletImportView::refresh()
{
    for (QWidget* widget : m_options) {
        auto* option = static_cast<CardTypeOption*>(widget);
        const bool reversedRow = option->objectName() == QLatin1String("cardTypeReversed");
        // With the basic type stored, exactly one row matches: the first when the flag is false,
        // the second when it is true.
        option->setSelected(m_selectedCardType == kBasic && m_reverseCards == reversedRow);
    }

    QWidget* statusSection = m_statusPanel->parentWidget();
    const bool idle = m_importStatus.kind == ImportStatus::Kind::idle;
    // When idle, the panel keeps its last text and colours, so it fades out with its content
    // instead of going blank first.
    if (!idle) {
        QColor colour = Theme::blue();
        QString symbol = QStringLiteral("arrow.down.circle.fill");
        if (m_importStatus.kind == ImportStatus::Kind::error) {
            colour = Theme::red();
            symbol = QStringLiteral("exclamationmark.triangle.fill");
        } else if (isPartial(m_importStatus)) {
            colour = Theme::orange();
            symbol = QStringLiteral("exclamationmark.triangle.fill");
        } else if (m_importStatus.kind == ImportStatus::Kind::success) {
            colour = Theme::green();
            symbol = QStringLiteral("checkmark.circle.fill");
        }
        m_statusPanel->setFill(Theme::withOpacity(colour, 0.1));
        m_statusSymbol->setSymbol(symbol);
        m_statusSymbol->setColor(colour);
        m_statusTitle->setText(statusTitle(m_importStatus));
        layout::setTextColor(m_statusTitle, colour);
        QString message;
        if (m_importStatus.kind == ImportStatus::Kind::error)
            message = m_importStatus.message;
        else if (isPartial(m_importStatus))
            message = kSomeNotAdded;
        m_statusMessage->setText(message);
        // An import in progress and a complete success have no second line, so the label is hidden
        // and takes no space.
        m_statusMessage->setVisible(!message.isEmpty());
    }
    Animations::setVisibleFaded(statusSection, !idle, 200);

    const bool importing = m_importStatus.kind == ImportStatus::Kind::importing;
    // False during an import as well, so the button turns gray and cannot be clicked while its
    // spinner runs.
    const bool enabled = canImport();
    m_importButton->setEnabled(enabled);
    m_importButton->setBusy(importing);
    m_importButton->setText(importing ? QStringLiteral("Importing...") : QStringLiteral("Import Deck"));
    m_importButton->setSymbol(importing ? QString() : QStringLiteral("square.and.arrow.down.fill"));
    m_importButton->setFill(enabled ? m_settingsButtonColor : Theme::gray());
    // 16 * 0.8 is 12.8, rounded to 13 pixels.
    m_importButton->setSpinnerPixelSize(qRound(16 * 0.8));
    m_importButton->updateGeometry();
}

void QuizletImportView::refreshFieldOutlines()
{
    const QColor blue = Theme::blue();
    // A focused field gets a full blue line of 2 pixels, the other a faint one of 1. The editor's
    // line is drawn by the box around it, the deck field's by its own style sheet below.
    m_editorArea->setStroke(m_textEditorFocused ? blue : Theme::withOpacity(blue, 0.3), m_textEditorFocused ? 2 : 1);
    const int border = m_deckNameFocused ? 2 : 1;
    m_deckField->setStyleSheet(
        layout::roundedFieldStyle(12, border, m_deckNameFocused ? blue : Theme::withOpacity(blue, 0.3)));
}

} // namespace cardora
