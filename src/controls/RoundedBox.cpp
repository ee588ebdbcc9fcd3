/*
 * Paints a rounded panel from a fill, a stroke and a radius; the setters store a value and
 * schedule a repaint. paintShape works only from its arguments, and paintEvent passes it the
 * stored values.
 */
#include "controls/RoundedBox.h"

#include <QPainter>
#include <QPainterPath>

namespace cardora {

RoundedBox::RoundedBox(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
}

void RoundedBox::setFill(const QColor& color)
{
    if (color == m_fill)
        return;
    m_fill = color;
    update();
}

void RoundedBox::setStroke(const QColor& color, qreal width)
{
    if (color == m_stroke && width == m_strokeWidth)
        return;
    m_stroke = color;
    m_strokeWidth = width;
    update();
}

void RoundedBox::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void RoundedBox::paintShape(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                            const QColor& stroke, qreal strokeWidth)
{
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, fill);
    // A zero-width pen would still draw a hairline, so that case is left out.
    if (strokeWidth > 0 && stroke.alpha() > 0) {
        // Centred on the edge and clipped by the shape: only the inner half shows.
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        // A stroke of 2 uses a pen of 4; the outer 2 are clipped away.
        QPen pen(stroke, strokeWidth * 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
        // Gives the caller's painter back its clip, pen and brush.
        painter.restore();
    }
}

void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintShape(painter, QRectF(rect()), m_radius, m_fill, m_stroke, m_strokeWidth);
}

} // namespace cardora
