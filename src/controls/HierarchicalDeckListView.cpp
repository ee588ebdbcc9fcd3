/*
 * Builds one DeckConfigNodeView for each root of the deck tree, stacked without gaps, and passes
 * later configuration changes to those same views. The views work on raw node pointers into
 * m_deckTree, so the tree is left unchanged after construction.
 */
#include "controls/HierarchicalDeckListView.h"

#include "controls/DeckConfigNodeView.h"
#include "controls/Layout.h"

namespace cardora {

HierarchicalDeckListView::HierarchicalDeckListView(const QStringList& availableDecks,
                                                   const Configurations& deckConfigurations,
                                                   std::function<void(const QString&)> onEdit, QWidget* parent)
    : QWidget(parent), m_availableDecks(availableDecks), m_deckTree(buildDeckTree(availableDecks))
{
    setObjectName(QStringLiteral("deckConfigurationList"));
    auto* column = layout::column(this, 0);
    for (const auto& root : m_deckTree) {
        auto* view = new DeckConfigNodeView(root.get(), deckConfigurations, onEdit, 0, this);
        column->addWidget(view);
        m_roots << view;
    }
}

void HierarchicalDeckListView::setDeckConfigurations(const Configurations& deckConfigurations)
{
    // as_const keeps the loop from detaching the implicitly shared list.
    for (DeckConfigNodeView* root : std::as_const(m_roots))
        root->setDeckConfigurations(deckConfigurations);
}

} // namespace cardora
