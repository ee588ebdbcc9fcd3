#include "settings/DeckListPage.h"

#include "controls/ChromelessButton.h"
#include "controls/HierarchicalDeckListView.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/ViewBinding.h"
#include "onboarding/OnboardingState.h"
#include "settings/SettingsPageParts.h"
#include "settings/SettingsViewModel.h"

namespace cardora {

namespace {

DeckConfigNodeView::Configurations summaries(const DeckConfigurationTable& table)
{
    DeckConfigNodeView::Configurations result;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        result.insert(it.key(), {it->prompt, it->sampleCards.size()});
    return result;
}

// Stands in for the tour bubble of the onboarding until the app supplies it.
QWidget* plainTourGuide()
{
    auto* bubble = new RoundedBox;
    bubble->setFill(Theme::windowBackground());
    bubble->setStroke(Theme::withOpacity(Theme::accent(), 0.4), 2);
    bubble->setRadius(14);
    auto* column = layout::column(bubble, 6, QMargins(16, 12, 16, 12));
    column->addWidget(layout::text(QStringLiteral("Choose a deck"), Theme::font(TextStyle::headline), Theme::label()));
    column->addWidget(layout::wrappingText(QStringLiteral("Click \"Configure\" on the deck you want to set up."),
                                           Theme::font(TextStyle::callout), Theme::secondaryLabel()));
    bubble->setFixedWidth(280);
    return bubble;
}

} // namespace

DeckListPage::DeckListPage(SettingsViewModel& model, std::function<QWidget*()> makeTourGuide, QWidget* parent)
    : QWidget(parent), m_model(&model), m_makeTourGuide(std::move(makeTourGuide))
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
    m_spinner->setBusy(true);
    m_spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    refreshRow->addWidget(m_spinner);
    headerRow->addLayout(refreshRow);
    column->addLayout(headerRow);
    connect(m_refresh, &QAbstractButton::clicked, &model, &SettingsViewModel::startDeckLoading);

    m_deckArea = new QWidget;
    m_deckArea->setObjectName(QStringLiteral("deckArea"));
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
    showTourGuide();
}

HierarchicalDeckListView* DeckListPage::deckList() const
{
    return m_list;
}

void DeckListPage::rebuildList()
{
    const QStringList decks = m_model->availableDecks();
    if (m_list)
        delete m_list.data();
    m_empty->setVisible(decks.isEmpty());
    if (decks.isEmpty())
        return;
    QPointer<SettingsViewModel> model(m_model);
    m_list = new HierarchicalDeckListView(decks, summaries(m_model->deckConfigurations()), [model](const QString& deck) {
        if (model)
            model->selectDeckForConfiguration(deck);
    });
    m_deckArea->layout()->addWidget(m_list);
}

void DeckListPage::showTourGuide()
{
    const OnboardingState& tour = m_model->onboardingState();
    const bool show = tour.isInGuidedDeckConfig() && tour.currentDeckConfigStep() == DeckConfigStep::selectDeck;
    if (!show) {
        if (m_tourGuide)
            delete m_tourGuide.data();
        return;
    }
    if (m_tourGuide)
        return;
    QWidget* guide = m_makeTourGuide ? m_makeTourGuide() : plainTourGuide();
    guide->setParent(this);
    guide->setObjectName(QStringLiteral("deckListTourGuide"));
    // Not a modal step: clicks reach the rows below, so the tour moves on
    // only through "Configure".
    guide->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_tourGuide = guide;
    guide->show();
    guide->raise();
    resizeEvent(nullptr);
}

void DeckListPage::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    if (!m_tourGuide)
        return;
    if (m_makeTourGuide) {
        m_tourGuide->setGeometry(rect());
        return;
    }
    // Clear of the rows and their buttons: the bottom trailing corner.
    const QSize hint = m_tourGuide->sizeHint();
    m_tourGuide->setGeometry(QRect(QPoint(width() - hint.width() - 32, height() - hint.height() - 32), hint));
}

} // namespace cardora
