#include "onboarding/TourGuideOverlay.h"

#include "controls/Animations.h"
#include "onboarding/TourPopupBubble.h"

#include <QGraphicsOpacityEffect>

namespace cardora {

namespace {
constexpr int kAppearMs = 350;
} // namespace

TourGuideOverlay::TourGuideOverlay(DeckConfigStep step, QMap<QString, QRectF> componentFrames, bool isModalStep,
                                   std::function<void()> onNext, QWidget* parent)
    : QWidget(parent), m_step(step)
{
    setObjectName(QStringLiteral("tourGuideOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents, !isModalStep);
    const auto words = TourPopupBubble::content(step);
    std::optional<QRectF> target;
    if (words && words->componentId && componentFrames.contains(*words->componentId))
        target = componentFrames.value(*words->componentId);
    const ArrowDirection direction = words ? words->arrowDirection : ArrowDirection::bottom;
    m_bubble = new TourPopupBubble(step, target, size(), direction, isModalStep, std::move(onNext), this);
    auto* fade = new QGraphicsOpacityEffect(m_bubble);
    fade->setOpacity(0);
    m_bubble->setGraphicsEffect(fade);
    placeBubble();
}

void TourGuideOverlay::placeBubble()
{
    const QPointF centre = TourPopupBubble::position(m_step, QSizeF(size()));
    const QSize bubble = m_bubble->size();
    m_bubble->move(qRound(centre.x() - bubble.width() / 2.0), qRound(centre.y() - bubble.height() / 2.0));
}

void TourGuideOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBubble();
}

void TourGuideOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    auto* fade = static_cast<QGraphicsOpacityEffect*>(m_bubble->graphicsEffect());
    Animations::run(this, 0.0, 1.0, kAppearMs, QEasingCurve::OutBack, [this, fade](const QVariant& value) {
        m_popupOpacity = qBound(0.0, value.toDouble(), 1.0);
        fade->setOpacity(m_popupOpacity);
    });
}

} // namespace cardora
