#pragma once

#include "controls/DeckConfigNodeView.h"
#include "controls/DeckNode.h"

#include <QList>
#include <QMap>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace cardora {

// All Anki decks as a collapsible tree, each row with its configuration's
// prompt and sample count and a "Configure" button that hands the deck's
// full name to onEdit. The tree is built once from the names given at
// creation; the host makes a new list when it has new names.
class HierarchicalDeckListView : public QWidget {
    Q_OBJECT
public:
    using Configurations = DeckConfigNodeView::Configurations;

    HierarchicalDeckListView(const QStringList& availableDecks, const Configurations& deckConfigurations,
                             std::function<void(const QString&)> onEdit, QWidget* parent = nullptr);

    QStringList availableDecks() const { return m_availableDecks; }
    const DeckTree& deckTree() const { return m_deckTree; }
    QList<DeckConfigNodeView*> rootViews() const { return m_roots; }
    // Read on every change: the rows' texts follow without a rebuild.
    void setDeckConfigurations(const Configurations& deckConfigurations);

private:
    QStringList m_availableDecks;
    DeckTree m_deckTree;
    QList<DeckConfigNodeView*> m_roots;
};

} // namespace cardora
