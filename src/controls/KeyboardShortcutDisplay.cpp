/*
 * Draws a row of key caps and animates one number, m_progress, from which the row's opacity and
 * scale are derived. setPulsing starts or ends the swing; each leg is a separate animation whose
 * end starts the opposite leg, and m_animation marks the leg that may continue. sizeHint and
 * capRects measure the caps with the same font and spacing, so the drawn row fits the size asked
 * for.
 */
#include "controls/KeyboardShortcutDisplay.h"

#include "controls/Animations.h"
#include "controls/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace cardora {

namespace {
constexpr int kSpacing = 4;
constexpr int kPadX = 8;
constexpr int kPadY = 4;
constexpr qreal kRadius = 4;
constexpr int kSwingMs = 800;
// Room for the caps' shadow and the enlarged look, so neither is cut off.
constexpr int kMargin = 3;

QFont capFont()
{
    return Theme::monospacedFont(14, QFont::Medium);
}
} // namespace

KeyboardShortcutDisplay::KeyboardShortcutDisplay(const QStringList& keys, bool isPulsing, QWidget* parent)
    : QWidget(parent), m_keys(keys), m_isPulsing(isPulsing), m_progress(isPulsing ? 1.0 : 0.0)
{
    setObjectName(QStringLiteral("keyboardShortcutDisplay"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize KeyboardShortcutDisplay::capSize(const QString& key) const
{
    const QFontMetrics metrics(capFont());
    return {metrics.horizontalAdvance(key) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

QList<QRect> KeyboardShortcutDisplay::capRects() const
{
    QList<QRect> rects;
    int x = kMargin;
    // Caps 30 and 40 wide start at x = 3 and 3 + 30 + 4 = 37.
    const int rowHeight = sizeHint().height() - 2 * kMargin;
    for (const QString& key : m_keys) {
        const QSize size = capSize(key);
        rects.append(QRect(QPoint(x, kMargin + (rowHeight - size.height()) / 2), size));
        x += size.width() + kSpacing;
    }
    return rects;
}

QSize KeyboardShortcutDisplay::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QString& key : m_keys) {
        const QSize size = capSize(key);
        width += size.width();
        height = std::max(height, size.height());
    }
    // Gaps lie between caps only; without the check an empty list would subtract one gap.
    if (!m_keys.isEmpty())
        width += kSpacing * int(m_keys.size() - 1);
    return {width + 2 * kMargin, height + 2 * kMargin};
}

bool KeyboardShortcutDisplay::isSwinging() const
{
    // Easing back to rest also runs in m_animation, so the flag is needed to tell it from the
    // swing.
    return m_animation && m_animation->state() == QAbstractAnimation::Running && m_isPulsing;
}

void KeyboardShortcutDisplay::setProgress(qreal progress)
{
    m_progress = progress;
    update();
}

void KeyboardShortcutDisplay::setPulsing(bool pulsing)
{
    if (pulsing == m_isPulsing)
        return;
    // When switching off, the flag is cleared before stop(), so a late finished signal starts no
    // new leg.
    m_isPulsing = pulsing;
    if (m_animation)
        m_animation->stop();
    if (m_animation)
        m_animation->deleteLater();
    if (pulsing) {
        swingTowards(1.0);
    } else {
        // Starts from the present look, so stopping mid-swing does not jump.
        m_animation = Animations::run(this, m_progress, 0.0, Animations::defaultMs, QEasingCurve::InOutQuad,
                                      [this](const QVariant& value) { setProgress(value.toReal()); });
    }
}

// One leg of the swing; at its end the next leg turns back, for as long as
// the row pulses.
void KeyboardShortcutDisplay::swingTowards(qreal target)
{
    // With instant animations the row settles in the pulsing look, whatever the target, and no leg
    // is started.
    if (Animations::instant()) {
        setProgress(1.0);
        return;
    }
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(m_progress);
    animation->setEndValue(target);
    animation->setDuration(kSwingMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        setProgress(value.toReal());
    });
    connect(animation, &QVariantAnimation::finished, this, [this, animation, target] {
        // A leg that was replaced, or whose row no longer pulses, ends the chain here.
        if (m_animation != animation || !m_isPulsing)
            return;
        // Deferred, because this runs inside the animation's own signal.
        animation->deleteLater();
        swingTowards(target > 0.5 ? 0.0 : 1.0);
    });
    // Stored before starting, as the finished handler compares against it.
    m_animation = animation;
    animation->start();
}

void KeyboardShortcutDisplay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Halfway, at progress 0.5, the opacity is 0.8 and the scale 1.025.
    painter.setOpacity(rowOpacity());
    const QPointF centre = QRectF(rect()).center();
    // Scaling about the centre lets the row grow evenly; about the origin it would drift right and
    // down.
    painter.translate(centre);
    painter.scale(rowScale(), rowScale());
    painter.translate(-centre);
    painter.setFont(capFont());

    const QColor shadow = Theme::withOpacity(Theme::black(), 0.1);
    const QList<QRect> rects = capRects();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        const QRectF cap = rects.at(i);
        // A one-pixel blur: the shape under the cap, a pixel lower, softened
        // by a second pass half a pixel wider.
        QPainterPath below;
        below.addRoundedRect(cap.translated(0, 1), kRadius, kRadius);
        painter.fillPath(below, shadow);
        QPainterPath soft;
        soft.addRoundedRect(cap.translated(0, 1).adjusted(-0.5, -0.5, 0.5, 0.5), kRadius, kRadius);
        painter.fillPath(soft, Theme::withOpacity(shadow, 0.5));

        QPainterPath face;
        face.addRoundedRect(cap, kRadius, kRadius);
        painter.fillPath(face, Theme::controlBackground());
        painter.setPen(Theme::label());
        painter.drawText(cap, Qt::AlignCenter | Qt::TextSingleLine, m_keys.at(i));
    }
}

} // namespace cardora
