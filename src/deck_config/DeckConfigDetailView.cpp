/*
 * Builds the editor panel for one deck and keeps its widgets in step with the view model. An edit
 * goes from a widget to a model setter, and the model's change signal comes back through a binding
 * to the widget. Sample rows are matched to cards by id. Layout events, scrolling and row changes
 * are gathered into one deferred report of section frames and scroll offset to the onboarding
 * state. The sections must be built before the event filters are installed and before the first
 * syncRows, as both use the widgets created there.
 */
#include "deck_config/DeckConfigDetailView.h"

#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/FocusAwareTextEditor.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"
#include "controls/ViewBinding.h"
#include "deck_config/ConfigToggle.h"
#include "deck_config/OutlinedTextEditor.h"
#include "deck_config/PanelChrome.h"
#include "deck_config/SampleCardRow.h"
#include "onboarding/OnboardingState.h"

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace cardora {

namespace {

constexpr int kScrollMs = 300;

QLabel* sectionTitle(const QString& text)
{
    return layout::text(text, Theme::font(TextStyle::subheadline), Theme::secondaryLabel());
}

QLabel* caption(const QString& text)
{
    return layout::wrappingText(text, Theme::font(TextStyle::caption), Theme::secondaryLabel());
}

ChromelessButton* sectionButton(const QString& symbol, const QString& text, const QString& name)
{
    auto* button = new ChromelessButton(text);
    button->setObjectName(name);
    button->setSymbol(symbol);
    button->setFont(Theme::font(TextStyle::subheadline));
    button->setForeground(Theme::label());
    button->setFill(Theme::withOpacity(Theme::gray(), 0.2));
    button->setRadius(12);
    button->setPadding(QMargins(12, 8, 12, 8));
    button->setSpacing(6);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Sets no colours: they depend on the selection and come from paintSegment, which the gender
// binding calls for both segments.
ChromelessButton* genderSegment(const QString& text, const QString& name)
{
    auto* button = new ChromelessButton(text);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setFont(Theme::font(TextStyle::callout));
    button->setRadius(6);
    button->setPadding(QMargins(0, 4, 0, 4));
    button->setFillsWidth(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Gives a segment the checked state and colours for the model's choice. The unselected one is
// transparent, so the gray of the picker behind it shows.
void paintSegment(ChromelessButton* button, bool selected)
{
    button->setChecked(selected);
    button->setFill(selected ? Theme::black() : Qt::transparent);
    button->setForeground(selected ? Theme::white() : Theme::label());
}

} // namespace

// The model is a child of this view, so QWidget's own cleanup deletes it after the destructor
// below has run. The onboarding state is held by reference and must outlive the view, while
// coordinateSpace is held by a QPointer and may go earlier.
DeckConfigDetailView::DeckConfigDetailView(const QString& deckName, const DeckConfiguration& configuration,
                                           const DeckConfigDetailViewModel::Callbacks& callbacks,
                                           OnboardingState& onboarding, PreferencesManager& preferences,
                                           QWidget* coordinateSpace, QWidget* parent)
    : QWidget(parent),
      m_model(new DeckConfigDetailViewModel(deckName, configuration, onboarding, preferences, this)),
      m_onboarding(onboarding), m_coordinateSpace(coordinateSpace)
{
    setObjectName(QStringLiteral("deckConfigDetailView"));
    // A click on a part of the panel that takes no focus itself puts the focus on the panel, so it
    // leaves the edited field but stays where the shortcut works.
    setFocusPolicy(Qt::StrongFocus);
    m_model->connectCallbacks(callbacks);

    auto* column = layout::column(this, 16);
    column->addWidget(buildHeader());

    auto* content = new QWidget;
    // 18 between sections rather than 20: with this platform's taller text,
    // 20 leaves the hint under Sample Cards cut by the panel's lower edge.
    auto* sections = layout::column(content, 18, QMargins(20, 0, 20, 0));
    sections->addWidget(buildPromptSection());
    sections->addWidget(buildLanguageSection());
    sections->addWidget(buildGenderSection());
    sections->addWidget(buildAutoIncludeSection());
    sections->addWidget(buildSampleCardsSection());
    sections->addStretch();
    // Bound once the section has a parent: shown while parentless it would
    // become a window of its own.
    QWidget* gender = m_genderSection;
    binding::bind(m_model, &DeckConfigDetailViewModel::showsGenderSection,
                  &DeckConfigDetailViewModel::showsGenderSectionChanged, gender,
                  [gender](bool shown) { gender->setVisible(shown); });
    m_scroll = layout::verticalScroll(content, false);
    m_scroll->setObjectName(QStringLiteral("deckConfigScroll"));
    // Viewport and content stay unfilled, so that the rounded background drawn in paintEvent shows
    // through them.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    // The stretch gives all spare height to the scroll area; the header and the save row keep
    // their own height and stay in place while the content scrolls.
    column->addWidget(m_scroll, 1);

    m_save = new ChromelessButton(QStringLiteral("Save Configuration"));
    m_save->setObjectName(QStringLiteral("saveConfigurationButton"));
    m_save->setFont(Theme::font(TextStyle::headline));
    m_save->setForeground(Theme::white());
    m_save->setFill(Theme::accent());
    m_save->setRadius(12);
    m_save->setPadding(QMargins(0, 12, 0, 12));
    m_save->setFillsWidth(true);
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QAbstractButton::clicked, m_model, &DeckConfigDetailViewModel::save);
    auto* saveRow = new QWidget;
    layout::column(saveRow, 0, QMargins(20, 0, 20, 20))->addWidget(m_save);
    column->addWidget(saveRow);

    // Ctrl+"," closes this panel first, then the window; the panel holds the
    // focus while it is on top, so the shortcut is live.
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    // Live while the panel or one of its descendants has the focus, so it also works from inside a
    // text field.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, m_model, &DeckConfigDetailViewModel::cancelAndClose);

    connect(m_model, &DeckConfigDetailViewModel::sampleCardsChanged, this, &DeckConfigDetailView::syncRows);
    // The model sets the id back to null after a short while. That change arrives here too and
    // must not scroll, hence the test.
    connect(m_model, &DeckConfigDetailViewModel::scrollToCardIdChanged, this, [this] {
        if (const std::optional<QUuid> id = m_model->scrollToCardId())
            scrollToCard(*id);
    });
    // Scrolling moves the sections relative to the panel without a move event of their own, since
    // it is the content around them that moves. The scroll bar is what tells of it.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &DeckConfigDetailView::schedulePublish);
    connect(&m_onboarding, &OnboardingState::currentDeckConfigStepChanged, this, &DeckConfigDetailView::showTourSection);
    // These are the widgets whose frames are published, and the view itself. The gender section is
    // not among them: showing or hiding it moves the sections below it, and their move events
    // start the publish.
    for (QWidget* watched : {static_cast<QWidget*>(this), m_promptSection, m_languageSection,
                             static_cast<QWidget*>(m_toggle), m_autoIncludeSection,
                             static_cast<QWidget*>(m_addCard), m_sampleSection, static_cast<QWidget*>(m_save)})
        watched->installEventFilter(this);
    // The signal connected above reports later changes only, so the rows for the cards given at
    // the start are made here.
    syncRows();
}

// Runs before QWidget deletes the children, the model and the scroll area among them, so both can
// still be used here.
DeckConfigDetailView::~DeckConfigDetailView()
{
    // The children going away (the focused field losing the focus, the
    // scroll range shrinking) must not reach this half-destroyed view.
    m_model->blockSignals(true);
    // Cuts only the connections from the bar to this view. The scroll area still needs its own
    // connections to the bar while it is torn down.
    m_scroll->verticalScrollBar()->disconnect(this);
    // Goes through all descendants, so every watched child is covered without a second list to
    // keep. Removing a filter that was not installed does nothing.
    for (QObject* child : findChildren<QWidget*>())
        child->removeEventFilter(this);
}

QWidget* DeckConfigDetailView::buildHeader()
{
    auto* header = new QWidget;
    auto* row = layout::row(header, 8, QMargins(20, 20, 20, 0));
    m_close = panelchrome::addHeader(row, QStringLiteral("Configure: ") + m_model->deckName());
    m_close->setObjectName(QStringLiteral("closeButton"));
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    // This button asks for a cancel alone, while the shortcut goes through cancelAndClose and also
    // asks for the window to be closed.
    connect(m_close, &QAbstractButton::clicked, m_model, &DeckConfigDetailViewModel::cancel);
    return header;
}

QWidget* DeckConfigDetailView::buildPromptSection()
{
    m_promptSection = new QWidget;
    m_promptSection->setObjectName(QStringLiteral("promptSection"));
    auto* column = layout::column(m_promptSection, 8);
    column->addWidget(sectionTitle(QStringLiteral("Deck Prompt")));
    column->addWidget(caption(QStringLiteral("Describe what this deck is for (e.g., 'This is for JavaScript syntax and "
                                             "principles')")));
    m_prompt = new OutlinedTextEditor(QStringLiteral("DeckPrompt"), 80);
    column->addWidget(m_prompt);

    FocusAwareTextEditor* editor = m_prompt->editor();
    binding::bind(m_model, &DeckConfigDetailViewModel::prompt, &DeckConfigDetailViewModel::promptChanged, editor,
                  [editor](const QString& prompt) { editor->setText(prompt); });
    // The path is a circle: editor, setPrompt, promptChanged, setText on the editor. It ends at
    // setPrompt, which signals only when the text differs from the stored one.
    connect(editor, &FocusAwareTextEditor::textEdited, m_model, &DeckConfigDetailViewModel::setPrompt);
    connect(m_prompt, &OutlinedTextEditor::focusChanged, m_model, &DeckConfigDetailViewModel::setPromptFocused);
    // The lambda captures the widget it acts on, the same one the binding is given, and so needs
    // nothing from this view.
    OutlinedTextEditor* prompt = m_prompt;
    binding::bind(m_model, &DeckConfigDetailViewModel::promptFocused, &DeckConfigDetailViewModel::promptFocusedChanged,
                  prompt, [prompt](bool focused) { prompt->setFocused(focused); });
    return m_promptSection;
}

QWidget* DeckConfigDetailView::buildLanguageSection()
{
    m_languageSection = new QWidget;
    m_languageSection->setObjectName(QStringLiteral("languageSection"));
    auto* column = layout::column(m_languageSection, 8);
    column->addWidget(sectionTitle(QStringLiteral("Target Language (for Lang cards)")));
    column->addWidget(caption(QStringLiteral("Select the language being learned in this deck. Used for Lang card "
                                             "generation.")));
    // Made without a widget. The addLayout call further down puts it into the section and gives
    // its widgets their parent.
    auto* row = layout::row(nullptr, 8);
    row->addWidget(sectionTitle(QStringLiteral("Language:")), 0, Qt::AlignVCenter);

    m_languageButton = new QToolButton;
    m_languageButton->setObjectName(QStringLiteral("languageMenuButton"));
    // A click opens the menu at once; the button has no action of its own besides it.
    m_languageButton->setPopupMode(QToolButton::InstantPopup);
    m_languageButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The chevron after the text.
    m_languageButton->setLayoutDirection(Qt::RightToLeft);
    m_languageButton->setIcon(Symbols::icon(QStringLiteral("chevron.down"), Theme::secondaryLabel()));
    m_languageButton->setIconSize(QSize(10, 10));
    m_languageButton->setFont(Theme::font(TextStyle::body));
    // One line and 6 above and below: the style's own frame would add more.
    m_languageButton->setFixedHeight(m_languageButton->fontMetrics().height() + 12);
    m_languageButton->setCursor(Qt::PointingHandCursor);
    // The style's own menu arrow is taken out because the icon set above already serves as the
    // chevron; otherwise two arrows would show.
    m_languageButton->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; color: %2; border: none; border-radius: 6px; padding: 6px 10px; }"
                       "QToolButton::menu-indicator { image: none; width: 0px; }")
            .arg(Theme::css(Theme::withOpacity(Theme::secondaryLabel(), 0.1)), Theme::css(Theme::label())));
    auto* menu = new QMenu(m_languageButton);
    menu->setObjectName(QStringLiteral("languageMenu"));
    // Each action keeps its own copy of the code, because title and code refer to a temporary list
    // that is gone after the loop. The first entry has no code, so choosing it clears the
    // language.
    for (const auto& [title, code] : DeckConfigDetailViewModel::languageMenu()) {
        QAction* action = menu->addAction(title);
        const std::optional<QString> choice = code;
        connect(action, &QAction::triggered, m_model, [this, choice] { m_model->setTargetLanguage(choice); });
    }
    m_languageButton->setMenu(menu);
    QToolButton* button = m_languageButton;
    binding::bind(m_model, &DeckConfigDetailViewModel::languageMenuTitle,
                  &DeckConfigDetailViewModel::languageMenuTitleChanged, button, [button](const QString& title) {
                      // One line, as wide as the language's two names need.
                      button->setText(title);
                      button->setToolTip(title);
                  });
    row->addWidget(m_languageButton, 0, Qt::AlignVCenter);
    row->addStretch();
    column->addLayout(row);
    return m_languageSection;
}

QWidget* DeckConfigDetailView::buildGenderSection()
{
    m_genderSection = new QWidget;
    m_genderSection->setObjectName(QStringLiteral("genderSection"));
    auto* column = layout::column(m_genderSection, 8);
    column->addWidget(sectionTitle(QStringLiteral("Preferred Audio Gender")));
    column->addWidget(caption(QStringLiteral("Choose the preferred gender for pronunciation audio from Forvo.")));

    auto* picker = new RoundedBox;
    picker->setObjectName(QStringLiteral("genderPicker"));
    picker->setAccessibleName(QStringLiteral("Gender"));
    picker->setRadius(8);
    picker->setFill(Theme::withOpacity(Theme::gray(), 0.15));
    // Equal limits pin the picker at 200. With margins of 2 at both ends and a gap of 2, the
    // segments share 194, so each gets 97.
    picker->setMaximumWidth(200);
    picker->setMinimumWidth(200);
    auto* segments = layout::row(picker, 2, QMargins(2, 2, 2, 2));
    auto* male = genderSegment(QStringLiteral("Male"), QStringLiteral("genderMale"));
    auto* female = genderSegment(QStringLiteral("Female"), QStringLiteral("genderFemale"));
    // The members are plain QAbstractButton pointers. The binding below captures the locals
    // instead, because paintSegment needs the ChromelessButton type for its colours.
    m_male = male;
    m_female = female;
    segments->addWidget(male, 1);
    segments->addWidget(female, 1);
    connect(male, &QAbstractButton::clicked, m_model, [this] { m_model->setPreferredGender(QStringLiteral("m")); });
    connect(female, &QAbstractButton::clicked, m_model, [this] { m_model->setPreferredGender(QStringLiteral("f")); });
    // Both segments are repainted from the one choice, so they cannot both be selected. A choice
    // that is neither "m" nor "f" leaves both unselected.
    binding::bind(m_model, &DeckConfigDetailViewModel::preferredGenderChoice,
                  &DeckConfigDetailViewModel::preferredGenderChoiceChanged, picker,
                  [male, female](const QString& choice) {
                      paintSegment(male, choice == QLatin1String("m"));
                      paintSegment(female, choice == QLatin1String("f"));
                  });
    column->addWidget(picker, 0, Qt::AlignLeft);
    return m_genderSection;
}

QWidget* DeckConfigDetailView::buildAutoIncludeSection()
{
    m_autoIncludeSection = new QWidget;
    m_autoIncludeSection->setObjectName(QStringLiteral("autoIncludeSection"));
    auto* row = layout::row(m_autoIncludeSection, 12, QMargins(0, 8, 0, 8));
    auto* texts = layout::column(nullptr, 4);
    texts->addWidget(layout::text(QStringLiteral("Auto-include 5 most recent cards"),
                                  Theme::font(TextStyle::subheadline), Theme::label()));
    texts->addWidget(caption(QStringLiteral(
        "Automatically adds the 5 most recent cards from this deck to RAG context (updates after each card "
        "creation). Combines with 5 manual samples for 10 total examples.")));
    row->addLayout(texts, 1);
    m_toggle = new ConfigToggle;
    m_toggle->setObjectName(QStringLiteral("autoIncludeToggle"));
    // Getter, setter and signal are passed together because the switch both shows and changes the
    // value. A value that comes from replaceConfiguration therefore slides the knob just as a
    // click does.
    binding::bindChecked(m_toggle, m_model, &DeckConfigDetailViewModel::useRecentCards,
                         &DeckConfigDetailViewModel::setUseRecentCards, &DeckConfigDetailViewModel::useRecentCardsChanged);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    return m_autoIncludeSection;
}

QWidget* DeckConfigDetailView::buildSampleCardsSection()
{
    m_sampleSection = new QWidget;
    m_sampleSection->setObjectName(QStringLiteral("sampleCardsSection"));
    auto* column = layout::column(m_sampleSection, 8);
    auto* header = layout::row(nullptr, 8);
    header->addWidget(sectionTitle(QStringLiteral("Sample Cards (up to 10)")), 0, Qt::AlignVCenter);
    header->addStretch();
    m_addCard = sectionButton(QStringLiteral("plus.circle.fill"), QStringLiteral("Add Card"),
                              QStringLiteral("addCardButton"));
    connect(m_addCard, &QAbstractButton::clicked, m_model, &DeckConfigDetailViewModel::addSampleCard);
    ChromelessButton* add = m_addCard;
    // Disabling the button only shows that the limit is reached. addSampleCard tests the same
    // condition again, so another caller cannot get past it.
    binding::bind(m_model, &DeckConfigDetailViewModel::canAddSampleCard,
                  &DeckConfigDetailViewModel::canAddSampleCardChanged, add, [add](bool enabled) {
                      add->setEnabled(enabled);
                  });
    header->addWidget(m_addCard, 0, Qt::AlignVCenter);
    m_pickCards = sectionButton(QStringLiteral("square.and.pencil"), QStringLiteral("Pick Example Cards"),
                                QStringLiteral("pickExampleCardsButton"));
    connect(m_pickCards, &QAbstractButton::clicked, m_model, &DeckConfigDetailViewModel::showCardPicker);
    header->addWidget(m_pickCards, 0, Qt::AlignVCenter);
    column->addLayout(header);
    column->addWidget(caption(QStringLiteral("Add example cards to help the AI match your deck's style")));
    // Holds nothing but sample rows, so that a row's place in this layout equals its card's index.
    // syncRows inserts by that index, and any other widget added here would shift the rows.
    m_rowsColumn = layout::column(nullptr, 8);
    column->addLayout(m_rowsColumn);
    return m_sampleSection;
}

void DeckConfigDetailView::replaceConfiguration(const DeckConfiguration& configuration)
{
    m_model->replaceConfiguration(configuration);
}

// Merges the pick into the model's working copy, so the prompt, language and other edits not yet
// saved survive it.
void DeckConfigDetailView::applyPickedExamples(const QList<qint64>& noteIds, const QList<SampleCard>& cards)
{
    m_model->replaceConfiguration(
        DeckConfigDetailViewModel::withPickedExamples(m_model->configuration(), noteIds, cards));
}

// A QPointer in m_rows becomes null when its row is destroyed elsewhere; such entries are left
// out, so callers need not test for null.
QList<SampleCardRow*> DeckConfigDetailView::rows() const
{
    QList<SampleCardRow*> result;
    for (const QPointer<SampleCardRow>& row : m_rows) {
        if (row)
            result.append(row);
    }
    return result;
}

// Brings the rows in line with the model's card list. It also runs when only a card's text
// changes, since setCardQuestion and setCardAnswer replace the list, so rows must be reused and
// not rebuilt. Example: with rows A, B, C and B's card deleted, A and C are kept, C moves to index
// 1 and is numbered 2.
void DeckConfigDetailView::syncRows()
{
    const QList<SampleCard> cards = m_model->sampleCards();
    QList<QPointer<SampleCardRow>> kept;
    // Rows follow their card's id: a row whose card left goes (later, since
    // its own delete button may be what is running now); the others stay,
    // with their cursor and focus, and are renumbered.
    for (const QPointer<SampleCardRow>& row : m_rows) {
        if (!row)
            continue;
        const bool present = std::any_of(cards.cbegin(), cards.cend(),
                                         [&row](const SampleCard& card) { return card.id == row->cardId(); });
        if (present) {
            kept.append(row);
        } else {
            // Until the event loop deletes it, the row is hidden, out of the layout and missing
            // from kept. It takes no space and rows() no longer returns it.
            row->hide();
            m_rowsColumn->removeWidget(row);
            row->deleteLater();
        }
    }
    QList<QPointer<SampleCardRow>> ordered;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        const QUuid id = cards.at(i).id;
        SampleCardRow* row = nullptr;
        for (const QPointer<SampleCardRow>& candidate : kept) {
            if (candidate && candidate->cardId() == id) {
                row = candidate;
                break;
            }
        }
        if (!row) {
            // The callback holds the id and not the card, and looks the card up when it runs. It
            // then gets the current text and note id, and does nothing if the card has already
            // gone.
            DeckConfigDetailViewModel* model = m_model;
            row = new SampleCardRow(id, int(i) + 1, *m_model, [model, id] {
                if (const std::optional<SampleCard> card = model->card(id))
                    model->deleteSampleCard(*card);
            });
        } else {
            row->setIndex(int(i) + 1);
            row->refresh();
        }
        // Taking a row out and inserting it at i puts the rows in card order, whatever order they
        // had before. For a new row the removal finds nothing to do.
        m_rowsColumn->removeWidget(row);
        m_rowsColumn->insertWidget(int(i), row);
        // Comes after the insertion, which gives a new row its parent; shown earlier, it would
        // open as a window.
        row->show();
        ordered.append(row);
    }
    // Replaced only now, because the loops above still work from the old list. Rows on their way
    // out are dropped with it.
    m_rows = ordered;
    schedulePublish();
}

void DeckConfigDetailView::scrollToCard(const QUuid& id)
{
    // After the new row has been laid out.
    QTimer::singleShot(0, this, [this, id] {
        // The row is looked up when the timer fires, not when the scroll was asked for. If the
        // card has been deleted in between, no row matches and nothing scrolls.
        for (SampleCardRow* row : rows()) {
            if (row->cardId() != id)
                continue;
            // Carries out a pending layout now, so that the row's position read next is the
            // current one.
            m_scroll->widget()->layout()->activate();
            const int rowCentre = row->mapTo(m_scroll->widget(), QPoint(0, row->height() / 2)).y();
            QScrollBar* bar = m_scroll->verticalScrollBar();
            // Puts the row's centre in the middle of the viewport as far as the range allows. With
            // a viewport 300 high, a centre at 700 gives 550, or 500 if that is the maximum; a
            // centre at 100 gives -50, which becomes 0.
            const int target = std::clamp(rowCentre - m_scroll->viewport()->height() / 2, 0, bar->maximum());
            Animations::run(bar, bar->value(), target, kScrollMs, QEasingCurve::InOutQuad,
                            [bar](const QVariant& value) { bar->setValue(value.toInt()); });
            return;
        }
    });
}

void DeckConfigDetailView::showTourSection()
{
    // The section a tour step points at is scrolled whole into view before
    // its frame is published: a longer editor (a language adds the audio
    // gender) would leave it under the scroll edge.
    const std::optional<DeckConfigStep> step = m_onboarding.currentDeckConfigStep();
    // A step that starts while the panel is hidden is not lost: showEvent calls this method again.
    if (!step || !isVisible())
        return;
    QWidget* section = nullptr;
    switch (*step) {
    case DeckConfigStep::addPrompt: section = m_promptSection; break;
    case DeckConfigStep::selectLanguage: section = m_languageSection; break;
    case DeckConfigStep::explainAutoInclude: section = m_autoIncludeSection; break;
    case DeckConfigStep::createSampleCard: section = m_sampleSection; break;
    case DeckConfigStep::selectDeck:
    case DeckConfigStep::saveConfig: break; // the save button is outside the scroll area
    }
    if (!section)
        return;
    // A section that has just been shown or has grown gets its final place only when the layout
    // runs, and the scroll below depends on that place.
    m_scroll->widget()->layout()->activate();
    m_scroll->ensureWidgetVisible(section, 0, tourSectionMargin);
    // If the section was already in view the scroll bar sends no signal, so the publish is asked
    // for here. Frames equal to the last ones are not sent again.
    schedulePublish();
}

void DeckConfigDetailView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    RoundedBox::paintShape(painter, QRectF(rect()), 24, Theme::controlBackground(), Qt::transparent, 0);
}

void DeckConfigDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The panel takes the focus when it comes on top, so Ctrl+"," reaches it.
    // Shown again with its window, it leaves the focus on the field the user
    // was in: the window may not be active yet, so the window's own focus
    // child says where that was, not the application's.
    QWidget* remembered = window()->focusWidget();
    // Takes the focus only if it was outside the panel. A field inside the panel keeps it, and
    // with it the user's place in the text.
    if (remembered != this && !isAncestorOf(remembered))
        setFocus(Qt::OtherFocusReason);
    // Catches up with a tour step that began while the panel was hidden, when showTourSection
    // returned early.
    showTourSection();
    schedulePublish();
}

// Each event listed can change a published frame, or announces a layout that will. The filter only
// listens: the base class returns false, so the event still reaches its widget.
bool DeckConfigDetailView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest: schedulePublish(); break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// Merges a burst of changes into one publish: if a relayout sends twenty move and resize events,
// the first starts the timer and the other nineteen return at once. The zero timer lets the
// running layout finish first, so the frames are not read halfway through.
void DeckConfigDetailView::schedulePublish()
{
    if (m_publishPending)
        return;
    m_publishPending = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before publishing, so that a change set off by the publish itself can schedule
        // the next one.
        m_publishPending = false;
        publishTourFrames();
    });
}

// Gives the widget's rectangle in the coordinates of space. mapTo works only towards an ancestor,
// so for any other widget the way goes through screen coordinates. Example: a section at (20, 70)
// in a panel that lies at (100, 50) in the space gives the origin (120, 120).
QRectF DeckConfigDetailView::frameIn(QWidget* widget, QWidget* space) const
{
    QPoint origin;
    if (space == widget || space->isAncestorOf(widget))
        origin = widget->mapTo(space, QPoint(0, 0));
    else
        origin = space->mapFromGlobal(widget->mapToGlobal(QPoint(0, 0)));
    return QRectF(origin, QSizeF(widget->size()));
}

void DeckConfigDetailView::publishTourFrames()
{
    // A hidden panel publishes nothing, and the last frames stay as they were. showEvent schedules
    // a publish when it appears.
    if (!isVisible())
        return;
    // Without a coordinate space, or once that widget has been destroyed, the panel's own window
    // takes its place.
    QWidget* global = m_coordinateSpace ? m_coordinateSpace.data() : window();
    QMap<QString, QRectF> frames;
    // Keys ending in "-global" are measured in the space chosen above, the others in this panel.
    // Under "prompt-field" goes the frame of the whole prompt section, not of the editor alone.
    frames.insert(QStringLiteral("prompt-field"), frameIn(m_promptSection, this));
    frames.insert(QStringLiteral("prompt-section-global"), frameIn(m_promptSection, global));
    frames.insert(QStringLiteral("language-section-global"), frameIn(m_languageSection, global));
    frames.insert(QStringLiteral("auto-include-toggle"), frameIn(m_toggle, this));
    frames.insert(QStringLiteral("auto-include-section-global"), frameIn(m_autoIncludeSection, global));
    frames.insert(QStringLiteral("add-card-button"), frameIn(m_addCard, this));
    frames.insert(QStringLiteral("sample-cards-section-global"), frameIn(m_sampleSection, global));
    frames.insert(QStringLiteral("save-button"), frameIn(m_save, this));
    frames.insert(QStringLiteral("save-button-global"), frameIn(m_save, global));
    // Sent only when a frame has changed. Otherwise a layout event that moved nothing would still
    // notify the tour, and a reaction of the tour that touches the layout could go round without
    // end.
    if (frames != m_publishedFrames) {
        m_publishedFrames = frames;
        m_onboarding.setComponentFrames(frames);
    }
    // 0 at the top, negative once the content has moved up.
    const double offset = -double(m_scroll->verticalScrollBar()->value());
    // Empty until the first publish, so even an offset of 0 is sent once. A bar value of 120 is
    // sent as -120.
    if (m_publishedOffset != offset) {
        m_publishedOffset = offset;
        m_onboarding.setScrollOffset(offset);
    }
}

} // namespace cardora
