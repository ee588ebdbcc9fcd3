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

void RoundedBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(outer, m_radius, m_radius);
    painter.fillPath(shape, m_fill);
    if (m_strokeWidth > 0 && m_stroke.alpha() > 0) {
        // The outline is centred on the shape's edge and clipped by it, as a
        // stroke of a clipped shape is.
        painter.setClipPath(shape);
        QPen pen(m_stroke, m_strokeWidth * 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape);
    }
}

} // namespace cardora
