/*
 * Shows a deck's notes in a searchable list where the user ticks example cards. The view keeps no
 * selection or search result of its own: clicks and typing go to the model, and the model's
 * signals rebuild the rows, restyle them or switch the page shown. The constructor builds all the
 * parts first and then draws the model's present state. Loading waits for the first show, which
 * also takes the keyboard focus; hiding gives it back.
 */
#include "deck_config/PickExampleCardsModal.h"

#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Theme.h"
#include "controls/ViewBinding.h"
#include "deck_config/NoteRowView.h"
#include "deck_config/PanelChrome.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>

namespace cardora {

namespace {

// Equal stretches above and below keep the items in the middle at any height. The page has no
// parent until the stacked widget takes it.
QWidget* centredPage(const QList<QWidget*>& items, const QString& name)
{
    auto* page = new QWidget;
    page->setObjectName(name);
    auto* column = layout::column(page, 8);
    column->addStretch();
    for (QWidget* item : items)
        column->addWidget(item, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

} // namespace

// The model is made in the initialiser list because the search row reads its limit and manual card
// count while it is being built. It is a child of this widget and is destroyed with it.
PickExampleCardsModal::PickExampleCardsModal(const QString& deckName, const QList<qint64>& initiallySelectedIds,
                                             int existingManualCardCount, const QList<SampleCard>& pickedCards,
                                             const PickExampleCardsViewModel::Callbacks& callbacks,
                                             AnkiConnectService& anki, QWidget* parent)
    : QWidget(parent),
      m_model(new PickExampleCardsViewModel(deckName, initiallySelectedIds, existingManualCardCount, pickedCards,
                                            anki, this))
{
    setObjectName(QStringLiteral("pickExampleCardsModal"));
    setFocusPolicy(Qt::StrongFocus);
    // The host's callbacks are connected before anything here can start a load or a save.
    m_model->connectCallbacks(callbacks);

    auto* column = layout::column(this, 16);
    auto* header = new QWidget;
    auto* headerRow = layout::row(header, 8, QMargins(20, 20, 20, 0));
    m_close = panelchrome::addHeader(headerRow, QStringLiteral("Pick Example Cards: ") + deckName);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_refresh = new ChromelessButton;
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_refresh->setSymbol(QStringLiteral("arrow.clockwise"));
    m_refresh->setSymbolPixelSize(16);
    m_refresh->setForeground(Theme::secondaryLabel());
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setToolTip(QStringLiteral("Refresh"));
    // The header helper returns the close button without placing it, so the refresh button can go
    // in first and the close button stays outermost.
    headerRow->addWidget(m_refresh, 0, Qt::AlignVCenter);
    headerRow->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_refresh, &QAbstractButton::clicked, m_model, &PickExampleCardsViewModel::startLoading);
    connect(m_close, &QAbstractButton::clicked, m_model, &PickExampleCardsViewModel::close);
    column->addWidget(header);

    column->addWidget(buildSearchRow());
    // The stretch of 1 gives the list all spare height; the other rows have none.
    column->addWidget(buildContent(), 1);

    m_save = new ChromelessButton;
    m_save->setObjectName(QStringLiteral("saveSelectionButton"));
    m_save->setFont(Theme::font(TextStyle::headline));
    m_save->setForeground(Theme::white());
    m_save->setFill(Theme::accent());
    m_save->setRadius(12);
    m_save->setPadding(QMargins(0, 12, 0, 12));
    m_save->setFillsWidth(true);
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QAbstractButton::clicked, m_model, &PickExampleCardsViewModel::saveSelection);
    ChromelessButton* save = m_save;
    binding::bind(m_model, &PickExampleCardsViewModel::saveTitle, &PickExampleCardsViewModel::saveTitleChanged, save,
                  [save](const QString& title) { save->setText(title); });
    // Over the limit the button is disabled as well as faded, so a click cannot reach
    // saveSelection until enough notes are unticked.
    binding::bind(m_model, &PickExampleCardsViewModel::exceedsLimit, &PickExampleCardsViewModel::exceedsLimitChanged,
                  save, [save](bool exceeds) {
                      save->setEnabled(!exceeds);
                      save->setFill(exceeds ? Theme::withOpacity(Theme::accent(), 0.4) : Theme::accent());
                  });
    auto* saveRow = new QWidget;
    layout::column(saveRow, 0, QMargins(20, 0, 20, 20))->addWidget(m_save);
    column->addWidget(saveRow);

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    // This context fires only while the focus is on the picker or inside it, which is why
    // showEvent moves the focus here.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, m_model, &PickExampleCardsViewModel::close);

    // Only a change of the filtered notes replaces row widgets. A selection change restyles the
    // rows that exist, and the other three signals just decide which page is in front.
    connect(m_model, &PickExampleCardsViewModel::filteredNotesChanged, this, &PickExampleCardsModal::rebuildRows);
    connect(m_model, &PickExampleCardsViewModel::selectedChanged, this, &PickExampleCardsModal::refreshRows);
    connect(m_model, &PickExampleCardsViewModel::isLoadingChanged, this, &PickExampleCardsModal::showContent);
    connect(m_model, &PickExampleCardsViewModel::errorMessageChanged, this, &PickExampleCardsModal::showContent);
    connect(m_model, &PickExampleCardsViewModel::allNotesChanged, this, &PickExampleCardsModal::showContent);
    // The connections report later changes only, so the present state is drawn once by hand. Both
    // calls need the layout and pages made by buildContent.
    rebuildRows();
    showContent();
}

// Children are deleted after this body has run, so the model is still alive here.
PickExampleCardsModal::~PickExampleCardsModal()
{
    // Nothing the model says while the children go may reach this half-destroyed view.
    m_model->blockSignals(true);
}

// The limit and the manual count are read once, while the selected count follows the model. With 3
// selected, a limit of 8 and 2 manual cards, the labels read "3", "/8" and "(2 manual)".
QWidget* PickExampleCardsModal::buildSearchRow()
{
    auto* bar = new QWidget;
    auto* row = layout::row(bar, 12, QMargins(20, 0, 20, 0));
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("searchField"));
    m_search->setPlaceholderText(QStringLiteral("Search (client-side)"));
    m_search->setFont(Theme::font(TextStyle::body));
    m_search->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 16px; "
                                           "padding: 7px 11px; }")
                                .arg(Theme::css(Theme::textBackground()),
                                     Theme::css(Theme::withOpacity(Theme::blue(), 0.3))));
    // The field is tied to the model's search text in both directions. The list does not watch the
    // field; it waits for filteredNotesChanged.
    binding::bindText(m_search, m_model, &PickExampleCardsViewModel::searchText,
                      &PickExampleCardsViewModel::setSearchText, &PickExampleCardsViewModel::searchTextChanged);
    row->addWidget(m_search, 1);

    auto* counter = layout::row(nullptr, 4);
    counter->addWidget(layout::text(QStringLiteral("Selected:"), Theme::font(TextStyle::subheadline),
                                    Theme::secondaryLabel()),
                       0, Qt::AlignVCenter);
    m_count = layout::text(QString(), Theme::font(TextStyle::subheadline), Theme::label());
    m_count->setObjectName(QStringLiteral("selectedCount"));
    counter->addWidget(m_count, 0, Qt::AlignVCenter);
    m_limit = layout::text(QStringLiteral("/") + QString::number(m_model->selectionLimit()),
                           Theme::font(TextStyle::subheadline), Theme::secondaryLabel());
    m_limit->setObjectName(QStringLiteral("selectionLimit"));
    counter->addWidget(m_limit, 0, Qt::AlignVCenter);
    m_manual = layout::text(QStringLiteral("(") + QString::number(m_model->existingManualCardCount())
                                + QStringLiteral(" manual)"),
                            Theme::font(TextStyle::caption), Theme::blue());
    m_manual->setObjectName(QStringLiteral("manualCount"));
    counter->addWidget(m_manual, 0, Qt::AlignVCenter);
    m_clear = new ChromelessButton(QStringLiteral("Clear"));
    m_clear->setObjectName(QStringLiteral("clearButton"));
    m_clear->setFont(Theme::font(TextStyle::caption));
    m_clear->setForeground(Theme::red());
    m_clear->setFill(Theme::withOpacity(Theme::red(), 0.1));
    m_clear->setRadius(6);
    m_clear->setPadding(QMargins(8, 4, 8, 4));
    m_clear->setCursor(Qt::PointingHandCursor);
    connect(m_clear, &QAbstractButton::clicked, m_model, &PickExampleCardsViewModel::clearSelection);
    counter->addWidget(m_clear, 0, Qt::AlignVCenter);
    row->addLayout(counter);
    // Only once it has a parent: shown on its own, a label would be a window.
    m_manual->setVisible(m_model->existingManualCardCount() >= 1);

    QLabel* count = m_count;
    ChromelessButton* clear = m_clear;
    PickExampleCardsViewModel* model = m_model;
    // One handler updates the number, its colour and the Clear button, so they change together.
    // Clear is hidden while nothing is selected.
    binding::bind(m_model, &PickExampleCardsViewModel::selected, &PickExampleCardsViewModel::selectedChanged, count,
                  [count, clear, model](const QList<qint64>& selected) {
                      count->setText(QString::number(selected.size()));
                      layout::setTextColor(count, model->exceedsLimit() ? Theme::red() : Theme::label());
                      clear->setVisible(!selected.isEmpty());
                  });
    return bar;
}

// Creates the four pages up front; showContent later only switches between them and fills in the
// error text.
QWidget* PickExampleCardsModal::buildContent()
{
    m_content = new QStackedWidget;
    m_content->setObjectName(QStringLiteral("pickerContent"));

    auto* spinner = new ChromelessButton;
    spinner->setBusy(true);
    spinner->setSpinnerPixelSize(20);
    // The spinner is a button used for display only, so it is disabled and takes no clicks.
    spinner->setEnabled(false);
    m_loadingPage = centredPage(
        {spinner, layout::text(QStringLiteral("Loading notes..."), Theme::font(TextStyle::body), Theme::secondaryLabel())},
        QStringLiteral("loadingPage"));

    m_errorLabel = layout::wrappingText(QString(), Theme::font(TextStyle::body), Theme::red(), nullptr, Qt::AlignHCenter);
    m_errorLabel->setObjectName(QStringLiteral("errorMessage"));
    m_errorPage = new QWidget;
    m_errorPage->setObjectName(QStringLiteral("errorPage"));
    auto* errorColumn = layout::column(m_errorPage, 0, QMargins(20, 0, 20, 0));
    errorColumn->addStretch();
    errorColumn->addWidget(m_errorLabel);
    errorColumn->addStretch();

    auto* list = new QWidget;
    m_rowsColumn = layout::column(list, 4, QMargins(20, 0, 20, 0));
    // This stretch stays last and keeps a short list at the top. rebuildRows inserts in front of
    // it: two notes take positions 0 and 1 and push the stretch to 2.
    m_rowsColumn->addStretch();
    auto* scroll = layout::verticalScroll(list, true);
    scroll->setObjectName(QStringLiteral("noteList"));
    // The list lies on the panel's own colour.
    scroll->viewport()->setAutoFillBackground(false);
    list->setAutoFillBackground(false);
    m_listPage = scroll;

    m_emptyPage = centredPage({layout::text(QStringLiteral("No notes found in this deck."),
                                            Theme::font(TextStyle::body), Theme::secondaryLabel())},
                              QStringLiteral("emptyPage"));

    for (QWidget* page : {m_loadingPage, m_errorPage, m_listPage, m_emptyPage})
        m_content->addWidget(page);
    return m_content;
}

// Skips rows that have been destroyed since they were recorded. The pointers returned are plain
// ones, so use them at once and do not keep them across a rebuild.
QList<NoteRowView*> PickExampleCardsModal::rows() const
{
    QList<NoteRowView*> result;
    for (const QPointer<NoteRowView>& row : m_rows) {
        if (row)
            result.append(row);
    }
    return result;
}

void PickExampleCardsModal::rebuildRows()
{
    for (const QPointer<NoteRowView>& row : m_rows) {
        if (!row)
            continue;
        // Deletion happens later in the event loop, so the old row is hidden and taken out of the
        // layout now. Otherwise it would stay on screen and shift the positions at which new rows
        // are inserted.
        row->hide();
        m_rowsColumn->removeWidget(row);
        // Its own check box may be what is running now.
        row->deleteLater();
    }
    m_rows.clear();
    const QList<NoteInfo> notes = m_model->filteredNotes();
    PickExampleCardsViewModel* model = m_model;
    for (qsizetype i = 0; i < notes.size(); ++i) {
        const qint64 id = notes.at(i).noteId;
        // The callback holds the note id by value and not the row or its index, so it names the
        // right note whatever the filter does to the order.
        auto* row = new NoteRowView(notes.at(i), m_model->isSelected(id), [model, id] { model->toggleSelection(id); });
        m_rowsColumn->insertWidget(int(i), row);
        m_rows.append(row);
    }
}

// Keeps the widgets and changes only their check boxes, so this can run while one of them is still
// handling its click.
void PickExampleCardsModal::refreshRows()
{
    for (NoteRowView* row : rows())
        row->setSelected(m_model->isSelected(row->noteId()));
}

// The order of the tests is the priority: loading hides an old error, and an error hides notes
// already held. Emptiness is judged by all notes, not the filtered ones, so a search without a
// match shows an empty list and not the message that the deck has no notes.
void PickExampleCardsModal::showContent()
{
    if (m_model->isLoading()) {
        m_content->setCurrentWidget(m_loadingPage);
    } else if (const std::optional<QString> error = m_model->errorMessage()) {
        m_errorLabel->setText(*error);
        m_content->setCurrentWidget(m_errorPage);
    } else if (!m_model->allNotes().isEmpty()) {
        m_content->setCurrentWidget(m_listPage);
    } else {
        m_content->setCurrentWidget(m_emptyPage);
    }
}

void PickExampleCardsModal::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The panel paints its own background with a radius of 24 and no outline.
    RoundedBox::paintShape(painter, QRectF(rect()), 24, Theme::controlBackground(), Qt::transparent, 0);
}

void PickExampleCardsModal::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The picker holds the focus while it is on top, so Ctrl+"," closes it
    // first; the focus goes back (to the editor) when it goes.
    QWidget* focused = QApplication::focusWidget();
    // A focus already inside the picker is left where it is, and the remembered widget is not
    // overwritten. With no focus anywhere, null is remembered and hideEvent restores nothing.
    if (!isAncestorOf(focused)) {
        m_previousFocus = focused;
        setFocus(Qt::OtherFocusReason);
    }
    // A widget can be shown many times. Only the first show loads, so showing the picker again
    // keeps its notes; the refresh button loads them anew.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        m_model->startLoading();
    }
}

void PickExampleCardsModal::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Focus returns only to a widget that still exists, is visible and lies in this same window.
    if (m_previousFocus && m_previousFocus->isVisible() && m_previousFocus->window() == window())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

} // namespace cardora
