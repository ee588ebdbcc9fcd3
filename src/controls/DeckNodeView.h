#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace cardora {

class ChromelessButton;
class DeckNode;
class DeckRowButton;

// One row of the deck tree and, while its node is expanded, the rows of the
// node's children below it. The child rows are made the first time the node
// is expanded and kept.
class DeckNodeView : public QWidget {
    Q_OBJECT
public:
    DeckNodeView(DeckNode* node, int level, const QString& selectedDeck, QWidget* parent = nullptr);

    DeckNode* node() const { return m_node; }
    int level() const { return m_level; }
    // Marks this row when its full path is the deck, and passes it down.
    void setSelectedDeck(const QString& selectedDeck);
    bool isSelected() const;

signals:
    // A row of this subtree was chosen.
    void chosen(const QString& fullPath);
    // Rows were shown or hidden somewhere in this subtree.
    void expansionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void applyExpansion();

    QPointer<DeckNode> m_node;
    int m_level;
    QString m_selectedDeck;
    QWidget* m_row;
    ChromelessButton* m_expand = nullptr;
    DeckRowButton* m_select;
    QWidget* m_children = nullptr;
    QList<DeckNodeView*> m_childViews;
};

} // namespace cardora
