/*
 * Places a popup bubble over an area and animates it in on first show. The constructor looks up
 * the step's content, creates the bubble and attaches a graphics effect that starts fully
 * transparent. Each resize places the bubble again, while the first show event starts an animation
 * that feeds opacity and scale to the effect and mirrors them in the overlay's own fields.
 */
#include "onboarding/TourGuideOverlay.h"

#include "controls/Animations.h"
#include "onboarding/TourPopupBubble.h"

#include <QGraphicsEffect>
#include <QPainter>

namespace cardora {

namespace {

constexpr int kAppearMs = 350;
constexpr double kHiddenScale = 0.9;

// Draws the bubble faded and scaled about its centre, so it grows into place.
class ScaleFadeEffect : public QGraphicsEffect {
public:
    explicit ScaleFadeEffect(QObject* parent) : QGraphicsEffect(parent) {}

    void setState(double opacity, double scale)
    {
        m_opacity = opacity;
        m_scale = scale;
        update();
    }

protected:
    void draw(QPainter* painter) override
    {
        if (m_opacity <= 0)
            return;
        // At rest the source is drawn directly, which avoids going through a pixmap and keeps the
        // text sharp.
        if (m_opacity >= 1 && m_scale == 1) {
            drawSource(painter);
            return;
        }
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QRectF box(offset, pixmap.deviceIndependentSize());
        painter->save();
        painter->setOpacity(painter->opacity() * m_opacity);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        // Moving the centre to the origin before scaling, and back afterwards, keeps the centre
        // fixed. Without it the bubble would grow out of the painter's origin.
        painter->translate(box.center());
        painter->scale(m_scale, m_scale);
        painter->translate(-box.center());
        painter->drawPixmap(offset, pixmap);
        painter->restore();
    }

private:
    double m_opacity = 0;
    double m_scale = kHiddenScale;
};

} // namespace

TourGuideOverlay::TourGuideOverlay(DeckConfigStep step, QMap<QString, QRectF> componentFrames, bool isModalStep,
                                   std::function<void()> onNext, QWidget* parent)
    : QWidget(parent), m_step(step)
{
    setObjectName(QStringLiteral("tourGuideOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents, !isModalStep);
    const auto words = TourPopupBubble::content(step);
    std::optional<QRectF> target;
    // Without a reported frame the target stays empty, and the bubble then centres its arrow.
    if (words && words->componentId && componentFrames.contains(*words->componentId))
        target = componentFrames.value(*words->componentId);
    const ArrowDirection direction = words ? words->arrowDirection : ArrowDirection::bottom;
    m_bubble = new TourPopupBubble(step, target, size(), direction, isModalStep, std::move(onNext), this);
    // The bubble owns the effect. showEvent casts it back to this type, so another effect must not
    // replace it.
    m_bubble->setGraphicsEffect(new ScaleFadeEffect(m_bubble));
    // The bubble fixes its size in its own constructor, so it can be centred already here.
    placeBubble();
}

void TourGuideOverlay::placeBubble()
{
    const QPointF centre = TourPopupBubble::position(m_step, QSizeF(size()));
    const QSize bubble = m_bubble->size();
    // Inside the area: never above its top, so a bubble taller than its
    // place keeps its title, and not below its bottom where there is room.
    const int top = qRound(centre.y() - bubble.height() / 2.0);
    // The outer qMax wins when the two limits conflict. With the centre at 80, a bubble 200 high
    // would start at -20 and is moved to 0.
    m_bubble->move(qRound(centre.x() - bubble.width() / 2.0), qMax(0, qMin(top, height() - bubble.height())));
}

void TourGuideOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeBubble();
}

void TourGuideOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The rise plays once; hiding and showing the overlay again does not repeat it.
    if (m_shown)
        return;
    m_shown = true;
    auto* effect = static_cast<ScaleFadeEffect*>(m_bubble->graphicsEffect());
    // A slightly springy rise: the scale may pass 1 for a moment, the opacity not.
    Animations::run(this, 0.0, 1.0, kAppearMs, QEasingCurve::OutBack, [this, effect](const QVariant& value) {
        // Progress 0.5 gives opacity 0.5 and scale 0.95. An overshoot to 1.1 gives scale 1.01,
        // with the opacity held at 1.
        const double progress = value.toDouble();
        m_popupOpacity = qBound(0.0, progress, 1.0);
        m_popupScale = kHiddenScale + (1 - kHiddenScale) * progress;
        effect->setState(m_popupOpacity, m_popupScale);
    });
}

} // namespace cardora
