/*
 * Builds a fixed-size card with an icon, title, message and optional button, and paints its
 * shadow, background and arrow by hand. The layout margins reserve room for what paintEvent draws
 * outside the card, so margins and painting must use the same constants and the same arrow
 * direction. The static functions supply the words and the geometry, and the overlay calls some of
 * them before a bubble exists.
 */
#include "onboarding/TourPopupBubble.h"

#include "controls/Layout.h"
#include "controls/PrimaryButton.h"
#include "controls/Symbols.h"
#include "onboarding/ArrowShape.h"

#include <QPainter>
#include <QPainterPath>

namespace cardora {

namespace {
bool hasArrowAbove(ArrowDirection direction)
{
    return direction == ArrowDirection::top;
}
bool hasArrowBelow(ArrowDirection direction)
{
    return direction == ArrowDirection::bottom;
}
} // namespace

std::optional<TourPopupBubble::Content> TourPopupBubble::content(DeckConfigStep step)
{
    if (step != DeckConfigStep::selectDeck)
        return std::nullopt;
    return Content{QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("Select a Deck"),
                   QStringLiteral("Click 'Configure' on any deck below to set up its AI settings."),
                   ArrowDirection::bottom, std::nullopt};
}

QPointF TourPopupBubble::position(DeckConfigStep, const QSizeF& containerSize)
{
    // Near the top of the deck list, the arrow pointing down at the decks.
    return {containerSize.width() / 2, 80};
}

double TourPopupBubble::arrowOffset(const std::optional<QRectF>& targetFrame, double bubbleCentreX)
{
    // The result is positive when the target lies to the right: a target centred at 300 and a
    // bubble centred at 280 give 20.
    return targetFrame ? targetFrame->center().x() - bubbleCentreX : 0;
}

TourPopupBubble::TourPopupBubble(DeckConfigStep step, std::optional<QRectF> targetFrame, QSizeF,
                                 ArrowDirection arrowDirection, bool showButton, std::function<void()> onNext,
                                 QWidget* parent)
    : QWidget(parent), m_step(step), m_targetFrame(targetFrame), m_arrowDirection(arrowDirection)
{
    setObjectName(QStringLiteral("tourPopupBubble"));
    // A step without content gives a card with empty texts instead of failing.
    const Content words = content(step).value_or(Content{});
    // The arrow's height is added just on the side that has the arrow. With the arrow below, the
    // top margin is 12 and the bottom one 22, while the width comes to 540 + 2 * 12 = 564.
    auto* column = layout::column(
        this, 0,
        QMargins(shadowMargin, shadowMargin + (hasArrowAbove(arrowDirection) ? arrowHeight : 0), shadowMargin,
                 shadowMargin + (hasArrowBelow(arrowDirection) ? arrowHeight : 0)));
    m_card = new QWidget;
    m_card->setObjectName(QStringLiteral("tourCard"));
    m_card->setFixedWidth(cardWidth);
    auto* card = layout::column(m_card, 16, QMargins(24, 24, 24, 24));
    auto* header = layout::row(nullptr, 8);
    header->addWidget(new SymbolLabel(words.icon, Theme::pixelSize(TextStyle::title2), Theme::blue()));
    auto* title = layout::text(words.title, Theme::font(TextStyle::headline), Theme::label());
    title->setObjectName(QStringLiteral("tourTitle"));
    header->addWidget(title);
    header->addStretch(1);
    card->addLayout(header);
    auto* message = layout::wrappingText(words.message, Theme::font(TextStyle::body), Theme::secondaryLabel());
    message->setObjectName(QStringLiteral("tourMessage"));
    card->addWidget(message);
    if (showButton) {
        auto* next = new PrimaryButton(QStringLiteral("Got it"));
        next->setObjectName(QStringLiteral("tourNext"));
        connect(next, &QAbstractButton::clicked, this, [onNext = std::move(onNext)] {
            if (onNext)
                onNext();
        });
        card->addWidget(next, 0, Qt::AlignRight);
    }
    column->addWidget(m_card);
    // Must follow the last addition to the card, since the hint is read once. The overlay relies
    // on this size to centre the bubble before it is shown.
    setFixedSize(sizeHint());
}

QRect TourPopupBubble::cardRect() const
{
    return m_card->geometry();
}

void TourPopupBubble::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A soft shadow all around the card.
    const QRectF card = QRectF(m_card->geometry());
    // Twelve faint layers overlap, from the widest to the narrowest. Each has opacity 0.3 / 24 =
    // 0.0125, so the shadow builds up to roughly 0.14 beside the card and fades to one layer at
    // the outer edge. The radius grows with the ring to keep the corners parallel to the card's.
    for (int ring = shadowMargin; ring > 0; --ring) {
        QPainterPath halo;
        halo.addRoundedRect(card.adjusted(-ring, -ring, ring, ring), 16 + ring, 16 + ring);
        painter.fillPath(halo, Theme::withOpacity(Theme::black(), 0.3 / (2 * shadowMargin)));
    }
    painter.setBrush(Theme::windowBackground());
    painter.drawRoundedRect(card, 16, 16);
    // Other directions get no arrow, just as they got no extra margin in the constructor.
    if (!hasArrowAbove(m_arrowDirection) && !hasArrowBelow(m_arrowDirection))
        return;
    const double centreX = width() / 2.0;
    // The bubble's centre is converted to the parent's coordinates, so the target frame has to be
    // given in those too.
    const double shift = arrowOffset(m_targetFrame, mapToParent(QPoint(0, 0)).x() + centreX);
    const double left = centreX - arrowWidth / 2.0 + shift;
    // The arrow touches the card's edge and fills the extra margin. In a bubble 564 wide with no
    // shift, it spans 272 to 292.
    const QRectF box = hasArrowAbove(m_arrowDirection) ? QRectF(left, card.top() - arrowHeight, arrowWidth, arrowHeight)
                                                      : QRectF(left, card.bottom(), arrowWidth, arrowHeight);
    painter.drawPath(ArrowShape(m_arrowDirection).path(box));
}

} // namespace cardora
