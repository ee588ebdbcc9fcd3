/*
 * Builds the deck tree's rows inside a scroll area and runs the pop-up's life from placing to
 * closing. The constructor makes one view per root and sets a first height; popUp then measures
 * the whole frame, places it by the anchor and shows it. Each expansion in the tree comes back to
 * fitHeight, which resizes the open pop-up. A chosen deck is only passed on and closes nothing
 * here, while every hiding of the pop-up ends in the closed signal.
 */
#include "controls/DeckPickerPopover.h"

#include "controls/DeckNode.h"
#include "controls/DeckNodeView.h"
#include "controls/Theme.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

namespace cardora {

namespace {
constexpr int scrollWidth = 300;
constexpr int minScrollHeight = 100;
constexpr int maxScrollHeight = 400;
constexpr int gapToAnchor = 4;
} // namespace

DeckPickerPopover::DeckPickerPopover(const QList<DeckNode*>& roots, const QString& selectedDeck, QWidget* anchor)
    : QFrame(anchor, Qt::Popup), m_anchor(anchor), m_scroll(new QScrollArea(this)), m_content(new QWidget)
{
    setObjectName(QStringLiteral("deckPickerPopover"));
    setFrameShape(QFrame::StyledPanel);
    // Lets the pop-up, a window of its own, inherit font and palette from the anchor.
    setAttribute(Qt::WA_WindowPropagation);

    auto* header = new QLabel(tr("Select Deck"), this);
    header->setObjectName(QStringLiteral("deckPickerHeader"));
    header->setTextFormat(Qt::PlainText);
    header->setFont(Theme::font(TextStyle::headline));
    header->setAlignment(Qt::AlignCenter);
    header->setContentsMargins(0, 12, 0, 8);

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("deckPickerDivider"));
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerColours = divider->palette();
    dividerColours.setColor(QPalette::WindowText, Theme::separator());
    divider->setPalette(dividerColours);

    m_content->setObjectName(QStringLiteral("deckPickerContent"));
    auto* rows = new QVBoxLayout(m_content);
    rows->setContentsMargins(0, 8, 0, 8);
    rows->setSpacing(0);
    for (DeckNode* root : roots) {
        auto* view = new DeckNodeView(root, 0, selectedDeck, m_content);
        connect(view, &DeckNodeView::chosen, this, &DeckPickerPopover::chosen);
        connect(view, &DeckNodeView::expansionChanged, this, &DeckPickerPopover::fitHeight);
        rows->addWidget(view);
        m_rootViews.append(view);
    }
    // Takes the spare height when the rows need less than the scroll area's minimum, so they stay
    // at the top.
    rows->addStretch(1);

    m_scroll->setObjectName(QStringLiteral("deckPickerScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    // The content was made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_content);
    m_scroll->setFixedWidth(scrollWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(header);
    layout->addWidget(divider);
    layout->addWidget(m_scroll);
    fitHeight();
}

void DeckPickerPopover::setSelectedDeck(const QString& selectedDeck)
{
    for (DeckNodeView* view : std::as_const(m_rootViews))
        view->setSelectedDeck(selectedDeck);
}

void DeckPickerPopover::fitHeight()
{
    // Drops the cached size hint, which could still be the one from before rows were shown or
    // hidden.
    m_content->layout()->invalidate();
    const int wanted = m_content->sizeHint().height();
    // Rows needing 60 give a height of 100, 250 stays 250, and 900 gives 400 with a scroll bar.
    m_scroll->setFixedHeight(qBound(minScrollHeight, wanted, maxScrollHeight));
    if (isVisible()) {
        // The top left corner is held, so the pop-up grows and shrinks at its lower edge.
        const QPoint topLeft = pos();
        adjustSize();
        move(topLeft);
    }
}

void DeckPickerPopover::popUp()
{
    // Undoes what an earlier click on the anchor set in mousePressEvent; otherwise later clicks
    // outside would not be replayed either.
    setAttribute(Qt::WA_NoMouseReplay, false);
    adjustSize();
    if (!m_anchor) {
        show();
        return;
    }
    const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
    const QSize size = sizeHint();
    // QRect::bottom() is the last row inside the rectangle, hence the 1. An anchor at y 100 and 20
    // high has its bottom at 119, so the pop-up starts at 124.
    QPoint place(anchor.center().x() - size.width() / 2, anchor.bottom() + 1 + gapToAnchor);
    if (const QScreen* screen = m_anchor->screen()) {
        const QRect area = screen->availableGeometry();
        // Goes above only when it overruns the screen below and fits entirely above; if neither
        // side has room it stays below.
        if (place.y() + size.height() > area.bottom() + 1 && anchor.top() - gapToAnchor - size.height() >= area.top())
            place.setY(anchor.top() - gapToAnchor - size.height());
        // The inner maximum keeps the bounds in order when the pop-up is wider than the screen;
        // its left edge then stays visible.
        place.setX(qBound(area.left(), place.x(), qMax(area.left(), area.right() + 1 - size.width())));
    }
    move(place);
    show();
}

void DeckPickerPopover::mousePressEvent(QMouseEvent* event)
{
    // An open pop-up also receives presses made outside its own rectangle.
    if (!rect().contains(event->position().toPoint())) {
        // A click on the anchor closes the pop-up; it must not reach the
        // anchor too and open it again.
        if (m_anchor) {
            const QRect anchor(m_anchor->mapToGlobal(QPoint(0, 0)), m_anchor->size());
            if (anchor.contains(event->globalPosition().toPoint()))
                setAttribute(Qt::WA_NoMouseReplay);
        }
        close();
        return;
    }
    QFrame::mousePressEvent(event);
}

void DeckPickerPopover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QFrame::keyPressEvent(event);
}

void DeckPickerPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    emit closed();
}

} // namespace cardora
