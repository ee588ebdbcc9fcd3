/*
 * Shows the selected deck as a shortened label on a button and opens a pop-up tree to choose
 * another. A click toggles the pop-up, a chosen row comes back through choose, and setSelectedDeck
 * changes the selection, relabels the button and marks the row. The pop-up is made on first
 * opening from raw pointers into m_deckTree, so it must go before the tree.
 */
#include "controls/HierarchicalDeckPicker.h"

#include "controls/DeckPickerPopover.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>

namespace cardora {

namespace {
constexpr int maxLabelWidth = 200;
const QString ellipsis = QStringLiteral("\u2026");
const QString levelSeparator = QStringLiteral(" > ");
} // namespace

HierarchicalDeckPicker::HierarchicalDeckPicker(const QStringList& availableDecks, const QString& selectedDeck,
                                               QWidget* parent)
    : QAbstractButton(parent),
      m_availableDecks(availableDecks),
      m_selectedDeck(selectedDeck),
      m_deckTree(buildDeckTree(availableDecks)),
      m_label(new QLabel(this)),
      m_chevron(new SymbolLabel(QStringLiteral("chevron.down"), 10, Theme::secondaryLabel(), this))
{
    setObjectName(QStringLiteral("deckPicker"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A click must not take the keyboard focus from the card's fields; Tab
    // still reaches the button.
    setFocusPolicy(Qt::TabFocus);
    m_label->setObjectName(QStringLiteral("deckPickerLabel"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setForegroundRole(QPalette::WindowText);
    m_label->setWordWrap(false);
    // Mouse events over the label pass through to the button.
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_chevron->setObjectName(QStringLiteral("deckPickerChevron"));
    m_chevron->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(6);
    layout->addWidget(m_label, 0, Qt::AlignVCenter | Qt::AlignLeft);
    layout->addWidget(m_chevron, 0, Qt::AlignVCenter);

    updateLabel();
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (showingPopover())
            hidePopover();
        else
            showPopover();
    });
}

// Members are destroyed before the QObject base deletes child objects, so ordinary child cleanup
// would come after m_deckTree is gone. A null QPointer makes the delete a no-op.
HierarchicalDeckPicker::~HierarchicalDeckPicker()
{
    // The pop-up's rows observe the nodes; let it go before the tree does.
    delete m_popover.data();
}

QString HierarchicalDeckPicker::displayPath(const QString& deckName)
{
    const QStringList pieces = splitDeckName(deckName);
    if (pieces.size() <= 1)
        return deckName;
    if (pieces.size() == 2)
        return pieces.join(levelSeparator);
    // Of the pieces A, B, C and D, index 4 - 2 picks C, and last() is D.
    return ellipsis + levelSeparator + pieces.at(pieces.size() - 2) + levelSeparator + pieces.last();
}

void HierarchicalDeckPicker::setSelectedDeck(const QString& deck)
{
    // An unchanged deck emits nothing, so a caller that writes the value back from the signal does
    // not loop.
    if (deck == m_selectedDeck)
        return;
    m_selectedDeck = deck;
    updateLabel();
    // A hidden pop-up is updated too, since showPopover reuses it without passing the selection
    // again.
    if (m_popover)
        m_popover->setSelectedDeck(deck);
    emit selectedDeckChanged();
}

bool HierarchicalDeckPicker::showingPopover() const
{
    return m_popover && m_popover->isVisible();
}

QWidget* HierarchicalDeckPicker::popover() const
{
    return showingPopover() ? m_popover.data() : nullptr;
}

void HierarchicalDeckPicker::showPopover()
{
    if (showingPopover())
        return;
    if (!m_popover) {
        QList<DeckNode*> roots;
        for (const auto& root : m_deckTree)
            roots.append(root.get());
        m_popover = new DeckPickerPopover(roots, m_selectedDeck, this);
        connect(m_popover, &DeckPickerPopover::chosen, this, &HierarchicalDeckPicker::choose);
        // hidePopover emits nothing itself; the change on closing is reported through the pop-up's
        // closed signal.
        connect(m_popover, &DeckPickerPopover::closed, this, [this] { emit showingPopoverChanged(); });
    }
    m_popover->popUp();
    emit showingPopoverChanged();
}

void HierarchicalDeckPicker::hidePopover()
{
    if (showingPopover())
        m_popover->close();
}

void HierarchicalDeckPicker::choose(const QString& fullPath)
{
    // Listeners of deckChosen already find the new deck in selectedDeck(); choosing the same deck
    // again still emits deckChosen.
    setSelectedDeck(fullPath);
    emit deckChosen(fullPath);
    hidePopover();
}

void HierarchicalDeckPicker::updateLabel()
{
    const QString text = displayText();
    // The label has no font of its own; it takes the surrounding one.
    const QFontMetrics metrics(font());
    // One line, at most 200 wide, cut at the end.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, maxLabelWidth);
    m_label->setText(shown);
    // One spare pixel, within the cap: a text 120 wide gets 121, one 200 wide stays at 200.
    m_label->setFixedWidth(qMin(maxLabelWidth, metrics.horizontalAdvance(shown) + 1));
    // Tooltips take markup: a deck name is shown as the text it is.
    setToolTip(shown == text ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap));
    updateGeometry();
}

void HierarchicalDeckPicker::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // A new font changes the measured widths, so the text is cut again from its full form.
    if (event->type() == QEvent::FontChange)
        updateLabel();
}

void HierarchicalDeckPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity covers only this background; label and chevron are children and paint
    // themselves.
    if (isDown())
        painter.setOpacity(0.7);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    painter.fillPath(shape, Theme::withOpacity(Theme::secondaryLabel(), 0.1));
}

} // namespace cardora
