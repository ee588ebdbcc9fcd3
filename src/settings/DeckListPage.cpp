/*
 * Shows the available decks or an empty state, with a refresh button above and, in the tour's
 * deck-choosing step, a bubble over the rows. A changed refreshKey in SettingsViewModel replaces
 * the list, while a configuration change only updates it; choosing a deck goes back through
 * selectDeckForConfiguration(). OnboardingState decides whether the bubble exists. The bubble may
 * be parented to an ancestor, so an event filter and the page's own resize, show and hide events
 * keep it in step with the rows.
 */
#include "settings/DeckListPage.h"

#include "controls/ChromelessButton.h"
#include "controls/HierarchicalDeckListView.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/ViewBinding.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/TourGuideOverlay.h"
#include "onboarding/TourPopupBubble.h"
#include "settings/SettingsPageParts.h"
#include "settings/SettingsViewModel.h"

#include <QEvent>

#include <algorithm>

namespace cardora {

namespace {

// Reduces a configuration to what the rows are given: its prompt and its number of sample cards.
DeckConfigNodeView::Configurations summaries(const DeckConfigurationTable& table)
{
    DeckConfigNodeView::Configurations result;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        result.insert(it.key(), {it->prompt, it->sampleCards.size()});
    return result;
}

} // namespace

DeckListPage::DeckListPage(SettingsViewModel& model, QWidget* parent) : QWidget(parent), m_model(&model)
{
    setObjectName(QStringLiteral("deckListPage"));
    auto* content = new QWidget;
    auto* column = settingsparts::pageColumn(content);

    auto* headerRow = layout::row(nullptr, 0, QMargins(32, 32, 32, 16));
    headerRow->addWidget(settingsparts::pageHeader(QStringLiteral("Deck Configuration"),
                                                   QStringLiteral("Configure AI prompts and sample cards for each deck"),
                                                   QMargins()),
                         1);
    auto* refreshRow = layout::row(nullptr, 6);
    m_refresh = new ChromelessButton;
    m_refresh->setObjectName(QStringLiteral("refreshDecksButton"));
    m_refresh->setSymbol(QStringLiteral("arrow.clockwise"));
    m_refresh->setSymbolPixelSize(Theme::pixelSize(TextStyle::body) + 2);
    m_refresh->setForeground(Theme::label());
    m_refresh->setPadding(QMargins(4, 4, 4, 4));
    refreshRow->addWidget(m_refresh);
    m_spinner = new ChromelessButton;
    m_spinner->setObjectName(QStringLiteral("deckLoadingSpinner"));
    m_spinner->setSpinnerPixelSize(qRound(16 * 0.7));
    m_spinner->setForeground(Theme::secondaryLabel());
    // Busy from the start; loading only switches its visibility.
    m_spinner->setBusy(true);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshRow->addWidget(m_spinner);
    headerRow->addLayout(refreshRow);
    column->addLayout(headerRow);
    connect(m_refresh, &QAbstractButton::clicked, &model, &SettingsViewModel::startDeckLoading);

    m_tourSpace = new QWidget;
    m_tourSpace->setObjectName(QStringLiteral("deckTourSpace"));
    m_tourSpace->hide();
    // This filter and the one on the deck area report layout shifts inside the page, which its own
    // resizeEvent() would not see.
    m_tourSpace->installEventFilter(this);
    column->addWidget(m_tourSpace);
    m_deckArea = new QWidget;
    m_deckArea->setObjectName(QStringLiteral("deckArea"));
    m_deckArea->installEventFilter(this);
    auto* area = layout::column(m_deckArea, 0);
    m_empty = new QWidget;
    m_empty->setObjectName(QStringLiteral("deckEmptyState"));
    auto* empty = layout::column(m_empty, 12, QMargins(0, 40, 0, 40));
    empty->addWidget(new SymbolLabel(QStringLiteral("tray"), 48, Theme::secondaryLabel()), 0, Qt::AlignHCenter);
    QLabel* noDecks = layout::text(QStringLiteral("No decks found"), Theme::font(TextStyle::headline), Theme::label());
    noDecks->setObjectName(QStringLiteral("noDecksTitle"));
    empty->addWidget(noDecks, 0, Qt::AlignHCenter);
    QLabel* hint = layout::text(QStringLiteral("Make sure Anki is running"), Theme::font(TextStyle::subheadline),
                                Theme::secondaryLabel());
    hint->setObjectName(QStringLiteral("noDecksHint"));
    empty->addWidget(hint, 0, Qt::AlignHCenter);
    area->addWidget(m_empty);
    column->addWidget(m_deckArea);
    column->addStretch(1);

    layout::column(this, 0)->addWidget(settingsparts::scrolled(content, QStringLiteral("deckListScroll")));

    using Model = SettingsViewModel;
    binding::bind(&model, &Model::isLoadingDecks, &Model::isLoadingDecksChanged, this, [this](bool loading) {
        m_refresh->setEnabled(!loading);
        m_spinner->setVisible(loading);
    });
    // A new list (collapsed afresh) after every load; other changes only
    // update the rows' texts.
    binding::bind(&model, &Model::refreshKey, &Model::refreshKeyChanged, this, [this](const QUuid&) { rebuildList(); });
    // The list exists only for a non-empty set of decks, so with a list this rebuilds when the
    // decks have run out, and without one it rebuilds on each change. Other changes wait for
    // refreshKey.
    connect(&model, &Model::availableDecksChanged, this, [this] {
        if (!m_list || m_model->availableDecks().isEmpty() != m_list->availableDecks().isEmpty())
            rebuildList();
    });
    connect(&model, &Model::deckConfigurationsChanged, this, [this] {
        if (m_list)
            m_list->setDeckConfigurations(summaries(m_model->deckConfigurations()));
    });
    OnboardingState& tour = model.onboardingState();
    connect(&tour, &OnboardingState::isInGuidedDeckConfigChanged, this, &DeckListPage::showTourGuide);
    connect(&tour, &OnboardingState::currentDeckConfigStepChanged, this, &DeckListPage::showTourGuide);
    // Covers a tour that is already at this step when the page is made, as no signal would come
    // for it.
    showTourGuide();
}

HierarchicalDeckListView* DeckListPage::deckList() const
{
    return m_list;
}

void DeckListPage::rebuildList()
{
    const QStringList decks = m_model->availableDecks();
    // Deleting at once also takes the old list out of the layout and nulls m_list, which the
    // handlers test when there are no decks.
    if (m_list)
        delete m_list.data();
    m_empty->setVisible(decks.isEmpty());
    if (decks.isEmpty())
        return;
    // A guarded pointer, so a row used after the model is gone does nothing.
    QPointer<SettingsViewModel> model(m_model);
    m_list = new HierarchicalDeckListView(decks, summaries(m_model->deckConfigurations()), [model](const QString& deck) {
        if (model)
            model->selectDeckForConfiguration(deck);
    });
    m_deckArea->layout()->addWidget(m_list);
}

DeckListPage::~DeckListPage()
{
    // The bubble may live on an ancestor; it goes with the page.
    delete m_tourGuide.data();
}

// Brings the bubble in line with the tour's state. It reads both values itself, so the order of
// the two signals does not matter, and a repeated call keeps the existing bubble.
void DeckListPage::showTourGuide()
{
    const OnboardingState& tour = m_model->onboardingState();
    const bool show = tour.isInGuidedDeckConfig() && tour.currentDeckConfigStep() == DeckConfigStep::selectDeck;
    if (!show) {
        delete m_tourGuide.data();
        m_tourSpace->hide();
        return;
    }
    if (m_tourGuide)
        return;
    // Not a modal step: clicks reach the rows below, so the tour moves on
    // only through "Configure".
    auto* guide = new TourGuideOverlay(DeckConfigStep::selectDeck, {}, false, [] {});
    guide->setObjectName(QStringLiteral("deckListTourGuide"));
    m_tourGuide = guide;
    // The rows move down by the bubble's height: it hangs between the
    // heading and the decks, its arrow pointing down at them.
    m_tourSpace->setFixedHeight(guide->bubble()->height());
    m_tourSpace->show();
    placeTourGuide();
}

QWidget* DeckListPage::tourGuideHost()
{
    // The widest widget of the window below the window itself, so a bubble
    // wider than the list is drawn whole over what lies beside it.
    QWidget* host = this;
    // Stops one level below the window. A page directly in the window, or without a parent, is its
    // own host.
    while (host->parentWidget() && !host->parentWidget()->isWindow())
        host = host->parentWidget();
    return host;
}

QRect DeckListPage::tourGuideArea(QWidget* host) const
{
    // The room kept above the rows, as wide as the deck list.
    const QPoint spaceTop = m_tourSpace->mapTo(host, QPoint(0, 0));
    QRect area(m_deckArea->mapTo(host, QPoint(0, 0)).x(), spaceTop.y(), m_deckArea->width(), m_tourSpace->height());
    const int needed = TourPopupBubble::cardWidth + 2 * TourPopupBubble::shadowMargin;
    // If 520 were needed and the list were 400 wide at x 300, the area would start at 239. In a
    // host 700 wide the limit is 180, so it moves there. A host narrower than needed leaves it
    // centred on the list.
    if (area.width() < needed) {
        // Wider than the list, centred on its middle; inside the window if it fits.
        area.setLeft(area.center().x() - needed / 2);
        area.setWidth(needed);
        if (host->width() >= needed)
            area.moveLeft(std::clamp(area.left(), 0, host->width() - needed));
    }
    return area;
}

void DeckListPage::placeTourGuide()
{
    if (!m_tourGuide)
        return;
    QWidget* host = tourGuideHost();
    // The host can change when the page or an ancestor is reparented, so the filter moves from the
    // old host to the new one. The page needs no filter on itself, as it has its own
    // resizeEvent().
    if (m_tourGuide->parentWidget() != host) {
        if (m_tourGuideHost)
            m_tourGuideHost->removeEventFilter(this);
        m_tourGuide->setParent(host);
        m_tourGuideHost = host;
        if (host != this)
            host->installEventFilter(this);
    }
    m_tourGuide->setGeometry(tourGuideArea(host));
    // Needed after setParent(), which hides a widget, and it keeps the bubble hidden while the
    // page is not showing.
    m_tourGuide->setVisible(isVisible());
    m_tourGuide->raise();
}

bool DeckListPage::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // Reparenting counts too, since it can change which widget is the host.
    if (m_tourGuide && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::ParentChange))
        placeTourGuide();
    return QWidget::eventFilter(watched, event);
}

void DeckListPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeTourGuide();
}

void DeckListPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The page may have been moved to another parent or size while hidden, so host and position
    // are worked out again.
    placeTourGuide();
}

void DeckListPage::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A bubble on an ancestor would stay on screen when only the page is hidden, so it is hidden
    // here by hand.
    if (m_tourGuide)
        m_tourGuide->hide();
}

} // namespace cardora
