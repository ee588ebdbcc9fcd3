#include "controls/PrimaryButton.h"

#include "controls/Animations.h"
#include "controls/HexColor.h"
#include "controls/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace cardora {

namespace {
constexpr int kHorizontalPadding = 32;
constexpr int kVerticalPadding = 14;
constexpr qreal kRadius = 12;
constexpr int kPressMs = 100;
} // namespace

PrimaryButton::PrimaryButton(const QString& text, bool isSecondary, QWidget* parent)
    : QAbstractButton(parent), m_isSecondary(isSecondary)
{
    setText(text);
    setFont(Theme::systemFont(16, QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::pressed, this, [this] { animatePressed(true); });
    connect(this, &QAbstractButton::released, this, [this] { animatePressed(false); });
}

void PrimaryButton::setSecondary(bool secondary)
{
    m_isSecondary = secondary;
    update();
}

QSize PrimaryButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * kHorizontalPadding, metrics.height() + 2 * kVerticalPadding};
}

void PrimaryButton::animatePressed(bool pressed)
{
    if (m_animation)
        m_animation->stop();
    m_animation = Animations::run(this, m_pressProgress, pressed ? 1.0 : 0.0, kPressMs, QEasingCurve::InOutQuad,
                                  [this](const QVariant& value) {
                                      m_pressProgress = value.toReal();
                                      update();
                                  });
}

void PrimaryButton::paintEvent(QPaintEvent*)
{
    const QColor accent = colorFromHex(QStringLiteral("1f2937"));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal scale = 1.0 - 0.02 * m_pressProgress;
    painter.setOpacity(1.0 - 0.1 * m_pressProgress);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    QPainterPath shape;
    if (m_isSecondary) {
        // Keep the 2-pixel outline inside the widget.
        shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kRadius, kRadius);
        painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
    } else {
        shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
    }
    painter.drawPath(shape);

    painter.setPen(m_isSecondary ? accent : Theme::white());
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace cardora
