/*
 * Dims the window around a lit hole and places an explaining card with its arrow beside the
 * target. The static functions are pure geometry; place() feeds them the current frame and size
 * and applies the result to the two sibling widgets. Being shown starts a timer that ends in
 * reveal(), which sets m_showPopup and animates m_revealScale; being hidden clears m_showPopup
 * again. Frame changes, resizes and animation steps all go through place().
 */
#include "settings/DeckConfigTourOverlay.h"

#include "controls/Animations.h"
#include "controls/ChromelessButton.h"
#include "controls/Layout.h"
#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "onboarding/OnboardingState.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <algorithm>

namespace cardora {

namespace {

// The space between the button's text and its arrow. The padding in the constructor and the
// arrow's position in eventFilter() both count on it.
constexpr int kArrowGap = 6;

// Draws the triangle at the screen's resolution. At ratio 1.5 the pixmap is 36 by 18 pixels, yet
// it is painted and shown as 24 by 12.
QPixmap arrowPixmap(bool pointsUp, const QColor& colour, qreal ratio)
{
    QPixmap pixmap(QSize(qRound(DeckConfigTourOverlay::arrowWidth * ratio),
                         qRound(DeckConfigTourOverlay::arrowHeight * ratio)));
    // Set before the painter is opened, so that the path below can use logical coordinates.
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = DeckConfigTourOverlay::arrowWidth;
    const double h = DeckConfigTourOverlay::arrowHeight;
    QPainterPath path;
    if (pointsUp) {
        path.moveTo(w / 2, 0);
        path.lineTo(w, h);
        path.lineTo(0, h);
    } else {
        path.moveTo(0, 0);
        path.lineTo(w, 0);
        path.lineTo(w / 2, h);
    }
    path.closeSubpath();
    painter.fillPath(path, colour);
    return pixmap;
}

} // namespace

QRectF DeckConfigTourOverlay::holeRect(const QRectF& target)
{
    return target.adjusted(-holeMargin, -holeMargin, holeMargin, holeMargin);
}

double DeckConfigTourOverlay::cardWidth(double windowWidth)
{
    // The 80 leaves 40 on either side of the centred card: a window 600 wide gives 520, and from
    // 780 upwards the width stays at 700.
    return qMin(windowWidth - 80, 700.0);
}

QPointF DeckConfigTourOverlay::popupCentre(const Spec& spec, const std::optional<QRectF>& target, const QSizeF& window)
{
    // With a target ending at y 300 and an offset of 150, a card below is centred at 450. Without
    // a target, 200 counted from the bottom of a window 700 high gives 500.
    double y = 0;
    if (target)
        y = spec.cardBelowTarget ? target->bottom() + spec.offset : target->top() - spec.offset;
    else
        y = spec.withoutTargetFromBottom ? window.height() - spec.centreWithoutTarget : spec.centreWithoutTarget;
    return QPointF(window.width() / 2, y);
}

DeckConfigTourOverlay::Placement DeckConfigTourOverlay::placement(const Spec& spec, const std::optional<QRectF>& target,
                                                                 const QSizeF& window, double cardHeight)
{
    const double width = cardWidth(window.width());
    const auto cardOn = [&](bool below) {
        // A copy with the side replaced lets popupCentre() answer for either side, while the
        // step's own spec stays as it is.
        Spec side = spec;
        side.cardBelowTarget = below;
        const QPointF centre = popupCentre(side, target, window);
        // The centre belongs to card and arrow together. For a card 200 high below the target and
        // a centre of 450, the stack is 212 and starts at 344; the arrow takes the first 12, so
        // the card runs from 356 to 556. Above the target the card comes first and needs no shift.
        const double stack = cardHeight + (target ? arrowHeight : 0);
        double top = centre.y() - stack / 2;
        if (target && below)
            top += arrowHeight;
        return QRectF(centre.x() - width / 2, top, width, cardHeight);
    };
    const auto fits = [&](const QRectF& card) {
        return card.top() >= windowMargin && card.bottom() <= window.height() - windowMargin;
    };
    // Dereferences the target, so it may be called only once a target is known. A card below has
    // the arrow on its top edge, one above has it on its bottom edge.
    const auto withArrow = [&](const QRectF& card, bool below) {
        // The tip stands on the target's centre line; the card stays centred.
        const double left = target->center().x() - arrowWidth / 2;
        const double top = below ? card.top() - arrowHeight : card.bottom();
        return Placement{card, QRectF(left, top, arrowWidth, arrowHeight), below};
    };

    const QRectF preferred = cardOn(spec.cardBelowTarget);
    // Has to return before the calls to withArrow() below, which need a target.
    if (!target)
        return Placement{preferred, std::nullopt, false};
    if (fits(preferred))
        return withArrow(preferred, spec.cardBelowTarget);
    const QRectF other = cardOn(!spec.cardBelowTarget);
    if (fits(other))
        return withArrow(other, !spec.cardBelowTarget);
    // No room at the step's own distance: right beside the target, on the side
    // with more room, as long as the card fits there.
    const double roomAbove = target->top() - windowMargin;
    const double roomBelow = window.height() - windowMargin - target->bottom();
    const double needed = cardHeight + arrowHeight;
    // For a window 700 high, a target from 300 to 400, an offset of 250 and a card of 200, neither
    // side fits at that offset. The room is 292 on both sides and 212 is needed; the tie goes
    // below, so the card starts at 412.
    if (std::max(roomAbove, roomBelow) >= needed) {
        const bool below = roomBelow >= roomAbove;
        const double top = below ? target->bottom() + arrowHeight : target->top() - arrowHeight - cardHeight;
        return withArrow(QRectF(preferred.left(), top, width, cardHeight), below);
    }
    QRectF inside = preferred;
    // The inner max keeps the upper bound from falling under the lower one, which std::clamp does
    // not allow. A card too tall for the window therefore starts at the top margin. It may cover
    // the target here, so it gets no arrow.
    inside.moveTop(std::clamp(preferred.top(), windowMargin,
                              std::max(windowMargin, window.height() - windowMargin - cardHeight)));
    return Placement{inside, std::nullopt, false};
}

QRectF DeckConfigTourOverlay::cardRect(const Spec& spec, const std::optional<QRectF>& target, const QSizeF& window,
                                       double cardHeight)
{
    return placement(spec, target, window, cardHeight).card;
}

std::optional<QRectF> DeckConfigTourOverlay::arrowRect(const Spec& spec, const std::optional<QRectF>& target,
                                                       const QSizeF& window, double cardHeight)
{
    return placement(spec, target, window, cardHeight).arrow;
}

DeckConfigTourOverlay::DeckConfigTourOverlay(const Spec& spec, OnboardingState& state, std::function<void()> onNext,
                                             QWidget* parent)
    : QWidget(parent), m_spec(spec), m_state(&state), m_onNext(std::move(onNext))
{
    setObjectName(QStringLiteral("tourOverlay:") + spec.componentId);
    // Clicks reach the editor and the sidebar below; only the card takes them.
    setAttribute(Qt::WA_TransparentForMouseEvents);

    // The card is a child of the parent and not of this widget, since the mouse transparency set
    // above would extend to children and make the button dead.
    m_card = new RoundedBox(parent);
    m_card->setObjectName(QStringLiteral("tourCard"));
    m_card->setFill(Theme::windowBackground());
    m_card->setRadius(20);
    // The card fades in; its shadow is painted by the dim layer below it, as
    // a widget carries only one effect.
    auto* column = layout::column(m_card, 20, QMargins(32, 32, 32, 32));
    auto* header = layout::row(nullptr, 10);
    header->addWidget(new SymbolLabel(spec.symbol, Theme::pixelSize(TextStyle::title) + 2, Theme::blue()));
    QLabel* title = layout::text(spec.title, Theme::font(TextStyle::title2, QFont::DemiBold), Theme::label());
    title->setObjectName(QStringLiteral("tourTitle"));
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);
    QLabel* message = layout::wrappingText(spec.message, Theme::font(TextStyle::body), Theme::secondaryLabel());
    message->setObjectName(QStringLiteral("tourMessage"));
    column->addWidget(message);
    QLabel* instruction = spec.hasButton
                              ? layout::wrappingText(spec.instruction, Theme::font(TextStyle::callout, QFont::Medium),
                                                     Theme::label())
                              : layout::wrappingText(spec.instruction, Theme::font(TextStyle::callout, QFont::DemiBold),
                                                     Theme::blue());
    instruction->setObjectName(QStringLiteral("tourInstruction"));
    column->addWidget(instruction);
    if (spec.hasButton) {
        auto* next = new ChromelessButton(QStringLiteral("Got it"));
        next->setObjectName(QStringLiteral("tourGotItButton"));
        next->setFont(Theme::font(TextStyle::headline));
        next->setForeground(Theme::white());
        next->setFill(Theme::blue());
        next->setRadius(8);
        // The arrow follows the text: the button centres the text in a
        // margin that leaves room for it, the symbol stands right of it.
        const int side = Theme::pixelSize(TextStyle::headline);
        // The right padding is exactly the arrow plus its gap, so text and arrow are centred as
        // one unit.
        next->setPadding(QMargins(0, 10, side + kArrowGap, 10));
        next->setFillsWidth(true);
        auto* arrow = new SymbolLabel(QStringLiteral("arrow.right"), side, Theme::white(), next);
        arrow->setObjectName(QStringLiteral("tourGotItArrow"));
        // Lets a click on the arrow reach the button beneath it.
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        next->installEventFilter(this);
        m_next = next;
        column->addWidget(next);
        connect(next, &QAbstractButton::clicked, this, [this] {
            if (m_onNext)
                m_onNext();
        });
    }

    m_arrow = new QLabel(parent);
    m_arrow->setObjectName(QStringLiteral("tourArrow"));
    // Remembers which way the current pixmap points, so place() redraws it only when the card
    // changes sides.
    m_arrowPointsUp = spec.cardBelowTarget;
    m_arrow->setPixmap(arrowPixmap(spec.cardBelowTarget, Theme::windowBackground(), devicePixelRatioF()));

    // Hidden explicitly, because children of the parent would otherwise appear with it before
    // reveal() has run.
    m_card->hide();
    m_arrow->hide();
    // A new frame moves both the hole, which needs a repaint, and the card, which needs placing.
    connect(&state, &OnboardingState::componentFramesChanged, this, [this] {
        update();
        place();
    });
}

// Card and arrow belong to the parent, so they would outlive this overlay. If the parent has
// deleted them already, the guarded pointers are null and the deletes do nothing.
DeckConfigTourOverlay::~DeckConfigTourOverlay()
{
    delete m_card.data();
    delete m_arrow.data();
}

// Empty when the state is gone or no frame has been reported under the step's componentId; the
// card then falls back to the spec's position without a target.
std::optional<QRectF> DeckConfigTourOverlay::target() const
{
    if (!m_state)
        return std::nullopt;
    const OnboardingState::ComponentFrames frames = m_state->componentFrames();
    const auto it = frames.constFind(m_spec.componentId);
    if (it == frames.cend())
        return std::nullopt;
    return *it;
}

std::optional<QRectF> DeckConfigTourOverlay::litTarget() const
{
    const std::optional<QRectF> frame = target();
    QWidget* root = parentWidget();
    if (!frame || !root)
        return frame;
    // A section partly scrolled out of the editor is lit only where the
    // editor shows it, not down over the panel's edge and the window.
    const auto* scroll = root->findChild<QAbstractScrollArea*>(QStringLiteral("deckConfigScroll"));
    if (!scroll || !scroll->isVisible())
        return frame;
    const QWidget* viewport = scroll->viewport();
    // The viewport's corner is mapped to the parent and then shifted by this widget's position,
    // giving overlay coordinates. A frame from y 300 to 700 in a view ending at 560 is lit from
    // 300 to 560.
    const QRectF shown(QPointF(viewport->mapTo(root, QPoint(0, 0)) - pos()), QSizeF(viewport->size()));
    // With no overlap the intersection would be empty, so the frame is returned uncut.
    if (!frame->intersects(shown))
        return frame;
    return frame->intersected(shown);
}

QWidget* DeckConfigTourOverlay::card() const
{
    return m_card;
}

QWidget* DeckConfigTourOverlay::arrow() const
{
    return m_arrow;
}

void DeckConfigTourOverlay::place()
{
    if (!m_card)
        return;
    const QSizeF window = size();
    const std::optional<QRectF> frame = target();
    const int width = qRound(cardWidth(window.width()));
    // The texts wrap, so the card's height depends on its width. heightForWidth() gives no
    // positive value when a layout has no such dependence; the size hint stands in then.
    const int height = m_card->heightForWidth(width) > 0 ? m_card->heightForWidth(width) : m_card->sizeHint().height();
    // While revealed the card and arrow grow to full size about the
    // window's centre.
    const QPointF centre(window.width() / 2, window.height() / 2);
    // Scales a rectangle about the window's centre, then shifts it into the parent's coordinates,
    // which the siblings use. With the centre at 400 and scale 0.95, a left edge at 100 moves to
    // 115 and a width of 600 shrinks to 570.
    const auto scaled = [this, &centre](const QRectF& rect) {
        const QPointF topLeft = centre + (rect.topLeft() - centre) * m_revealScale;
        return QRectF(topLeft, rect.size() * m_revealScale).toRect().translated(pos());
    };
    const Placement placed = placement(m_spec, frame, window, height);
    m_card->setGeometry(scaled(placed.card));
    if (placed.arrow) {
        if (m_arrowPointsUp != placed.arrowPointsUp) {
            m_arrowPointsUp = placed.arrowPointsUp;
            m_arrow->setPixmap(arrowPixmap(placed.arrowPointsUp, Theme::windowBackground(), devicePixelRatioF()));
        }
        m_arrow->setGeometry(scaled(*placed.arrow));
    }
    // Placement also runs before the reveal and while hidden, so having an arrow position is not
    // enough to show the arrow.
    m_arrow->setVisible(placed.arrow.has_value() && m_showPopup && isVisible());
    // Both are siblings of the dim layer and must be stacked above it, the arrow last.
    m_card->raise();
    m_arrow->raise();
}

// Called by the timer from showEvent(), by which time the overlay may be hidden or the card
// deleted. The flag and the starting scale are set before place(), so the first visible frame is
// already at 0.95.
void DeckConfigTourOverlay::reveal()
{
    if (!isVisible() || !m_card)
        return;
    m_showPopup = true;
    m_revealScale = 0.95;
    place();
    Animations::setVisibleFaded(m_card, true, revealMs, QEasingCurve::OutBack);
    if (target())
        Animations::setVisibleFaded(m_arrow, true, revealMs, QEasingCurve::OutBack);
    // OutBack runs slightly past its end value before settling, so the scale goes briefly above 1.
    // The repaint keeps the painted shadow with the growing card.
    Animations::run(this, 0.95, 1.0, revealMs, QEasingCurve::OutBack, [this](const QVariant& value) {
        m_revealScale = value.toDouble();
        place();
        update();
    });
}

bool DeckConfigTourOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // Centres text, gap and arrow in the button. With a width of 400, a text of 60 and an arrow of
    // 17, the text starts at 158 and the arrow at 224.
    if (watched == m_next && event->type() == QEvent::Resize) {
        auto* arrow = m_next->findChild<SymbolLabel*>(QStringLiteral("tourGotItArrow"));
        const int side = Theme::pixelSize(TextStyle::headline);
        const int text = QFontMetrics(m_next->font()).horizontalAdvance(m_next->text());
        const int textLeft = (m_next->width() - side - kArrowGap - text) / 2;
        arrow->setGeometry(textLeft + text + kArrowGap, (m_next->height() - side) / 2, side, side);
    }
    return QWidget::eventFilter(watched, event);
}

void DeckConfigTourOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void DeckConfigTourOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A fresh reveal each time the overlay is put up; one that fires after
    // the overlay has gone does nothing.
    QTimer::singleShot(revealDelayMs, this, &DeckConfigTourOverlay::reveal);
}

void DeckConfigTourOverlay::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Cleared first, so that a later place() keeps the arrow hidden until the next reveal.
    m_showPopup = false;
    if (m_card)
        m_card->hide();
    if (m_arrow)
        m_arrow->hide();
}

void DeckConfigTourOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath dim;
    dim.addRect(QRectF(rect()));
    if (const std::optional<QRectF> frame = litTarget()) {
        QPainterPath hole;
        hole.addRoundedRect(holeRect(*frame), holeRadius, holeRadius);
        // Cutting the hole out of the path leaves the target undimmed; without a known frame the
        // whole window is dimmed.
        dim = dim.subtracted(hole);
    }
    painter.fillPath(dim, Theme::withOpacity(Theme::black(), 0.6));
    if (m_showPopup && m_card && m_card->isVisible()) {
        // A soft shadow, black at 0.4 fading out over 30 around the card.
        const QRectF card = QRectF(m_card->geometry()).translated(-QPointF(pos()));
        // Ten filled shapes lie on top of each other, from 30 outside the card down to 3, so the
        // tint adds up towards the card. The outermost has an opacity of about 0.004, the
        // innermost about 0.036. The corner radius grows with the distance from the card's own 20,
        // keeping the outlines parallel.
        for (int step = 30; step > 0; step -= 3) {
            QPainterPath ring;
            ring.addRoundedRect(card.adjusted(-step, -step, step, step), 20 + step, 20 + step);
            painter.fillPath(ring, Theme::withOpacity(Theme::black(), 0.4 * 0.1 * (1.0 - step / 33.0)));
        }
    }
}

} // namespace cardora
