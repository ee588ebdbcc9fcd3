/*
 * Paints a number, turned into text once at construction, over a disc filling a fixed square.
 */
#include "controls/NumberBadge.h"

#include <QPainter>

namespace cardora {

NumberBadge::NumberBadge(int number, int side, const QFont& font, const QColor& fill, QWidget* parent)
    : QWidget(parent), m_text(QString::number(number)), m_font(font), m_fill(fill)
{
    setFixedSize(side, side);
}

void NumberBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawEllipse(rect());
    // Text is drawn with the pen, so the NoPen used for the disc must be replaced.
    painter.setPen(Theme::white());
    painter.setFont(m_font);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}

} // namespace cardora
