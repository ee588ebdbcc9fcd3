/*
 * Shows one deck node as an indented row and nests a view of the same kind for each child beneath
 * it. A click on the chevron only flips the node's expansion; the node's own signal then makes the
 * view rebuild and announce the change, so an expansion set from elsewhere is shown too. Choices
 * and expansion changes climb from view to view by chained signals, while the selected deck is
 * handed down and kept as a copy in each view.
 */
#include "controls/DeckNodeView.h"

#include "controls/ChromelessButton.h"
#include "controls/DeckNode.h"
#include "controls/DeckRowButton.h"
#include "controls/Layout.h"
#include "controls/Theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace cardora {

namespace {

// A row at level 2 starts with a blank 32 wide, one at level 0 with none.
constexpr int indentPerLevel = 16;
constexpr int chevronSide = 12;

} // namespace

DeckNodeView::DeckNodeView(DeckNode* node, int level, const QString& selectedDeck, QWidget* parent)
    : QWidget(parent), m_node(node), m_level(level), m_selectedDeck(selectedDeck), m_row(new QWidget(this))
{
    setObjectName(QStringLiteral("deckNode:") + node->fullPath());
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    auto* rowLayout = new QHBoxLayout(m_row);
    rowLayout->setContentsMargins(12, 6, 12, 6);
    rowLayout->setSpacing(4);
    // Blank widgets rather than layout spacing, so the 4 between the row's
    // elements also follows the indent and the blank.
    const auto blank = [this, rowLayout](int width) {
        auto* space = new QWidget(m_row);
        space->setFixedSize(width, 1);
        rowLayout->addWidget(space, 0, Qt::AlignVCenter);
    };
    if (level >= 1)
        blank(level * indentPerLevel);
    // Decided once per view: applyExpansion changes the chevron's symbol but never creates the
    // button.
    if (node->hasChildren()) {
        m_expand = new ChromelessButton({}, m_row);
        m_expand->setObjectName(QStringLiteral("deckExpand:") + node->fullPath());
        m_expand->setSymbolPixelSize(10);
        m_expand->setForeground(Theme::secondaryLabel());
        m_expand->setFixedSize(chevronSide, chevronSide);
        rowLayout->addWidget(m_expand, 0, Qt::AlignVCenter);
        connect(m_expand, &QAbstractButton::clicked, this, [this] {
            if (m_node)
                m_node->toggleExpanded();
        });
    } else {
        // As wide as the chevron, so names on the same level line up with and without children.
        blank(chevronSide);
    }
    m_select = new DeckRowButton(node->name(), m_row);
    m_select->setObjectName(QStringLiteral("deckRow:") + node->fullPath());
    rowLayout->addWidget(m_select, 1);
    connect(m_select, &QAbstractButton::clicked, this, [this] {
        if (m_node)
            emit chosen(m_node->fullPath());
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_row);

    m_select->setSelected(isSelected());
    // The child rows are made or hidden first, so that whoever hears expansionChanged can measure
    // the new height.
    connect(node, &DeckNode::isExpandedChanged, this, [this] {
        applyExpansion();
        layout::invalidateUpwards(this);
        emit expansionChanged();
    });
    // Needs the layout set above, since it adds the child rows to it. A node that is already
    // expanded gets its child views here, and theirs in turn.
    applyExpansion();
}

bool DeckNodeView::isSelected() const
{
    return m_node && m_selectedDeck == m_node->fullPath();
}

void DeckNodeView::setSelectedDeck(const QString& selectedDeck)
{
    // Stopping here also skips the children, which hold the same value: they are built with it and
    // updated only through this method.
    if (selectedDeck == m_selectedDeck)
        return;
    m_selectedDeck = selectedDeck;
    m_select->setSelected(isSelected());
    update();
    for (DeckNodeView* child : std::as_const(m_childViews))
        child->setSelectedDeck(selectedDeck);
}

void DeckNodeView::applyExpansion()
{
    if (!m_node)
        return;
    const bool expanded = m_node->isExpanded();
    if (m_expand)
        m_expand->setSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
    if (!m_node->hasChildren())
        return;
    if (expanded && !m_children) {
        m_children = new QWidget(this);
        m_children->setObjectName(QStringLiteral("deckChildren"));
        auto* childLayout = new QVBoxLayout(m_children);
        childLayout->setContentsMargins(0, 0, 0, 0);
        childLayout->setSpacing(0);
        for (DeckNode* child : m_node->children()) {
            // The current selection is passed on, so rows made long after the pop-up opened still
            // mark the right deck.
            auto* view = new DeckNodeView(child, m_level + 1, m_selectedDeck, m_children);
            connect(view, &DeckNodeView::chosen, this, &DeckNodeView::chosen);
            connect(view, &DeckNodeView::expansionChanged, this, &DeckNodeView::expansionChanged);
            childLayout->addWidget(view);
            m_childViews.append(view);
        }
        static_cast<QVBoxLayout*>(layout())->addWidget(m_children);
    }
    // Collapsing only hides the container; deeper rows keep their expansion for the next time.
    if (m_children)
        m_children->setVisible(expanded);
}

void DeckNodeView::paintEvent(QPaintEvent*)
{
    if (!isSelected())
        return;
    // Only the row is filled, not the child rows that also lie inside this widget.
    QPainter painter(this);
    painter.fillRect(m_row->geometry(), Theme::withOpacity(Theme::blue(), 0.1));
}

} // namespace cardora
