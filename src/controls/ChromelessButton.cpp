/*
 * Measures and paints a button by hand. contentSize is the one measure behind both sizeHint and
 * paintEvent, so the space asked for and the space drawn into agree. Setters that change the
 * measure call updateGeometry, while those that change only colours or shape just repaint. While
 * busy, a timer advances the spinner angle and the spinner takes the symbol's place in measuring
 * and painting alike.
 */
#include "controls/ChromelessButton.h"

#include "controls/RoundedBox.h"
#include "controls/Symbols.h"
#include "controls/Theme.h"

#include <QPainter>
#include <QTimer>

namespace cardora {

ChromelessButton::ChromelessButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent), m_foreground(Theme::label()), m_spinnerTimer(new QTimer(this))
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_spinnerTimer->setInterval(80);
    connect(m_spinnerTimer, &QTimer::timeout, this, [this] {
        // 30 degrees every 80 ms makes a full turn in 12 ticks, just under a second.
        m_spinnerAngle = (m_spinnerAngle + 30) % 360;
        update();
    });
}

void ChromelessButton::setSymbol(const QString& name)
{
    m_symbol = name;
    updateGeometry();
    update();
}

void ChromelessButton::setSymbolPixelSize(int pixelSize)
{
    m_symbolPixelSize = pixelSize;
    updateGeometry();
    update();
}

void ChromelessButton::setForeground(const QColor& color)
{
    m_foreground = color;
    update();
}

void ChromelessButton::setFill(const QColor& color)
{
    m_fill = color;
    update();
}

void ChromelessButton::setStroke(const QColor& color, qreal width)
{
    m_stroke = color;
    m_strokeWidth = width;
    update();
}

void ChromelessButton::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

void ChromelessButton::setPadding(const QMargins& padding)
{
    m_padding = padding;
    updateGeometry();
    update();
}

void ChromelessButton::setSpacing(int spacing)
{
    m_spacing = spacing;
    updateGeometry();
    update();
}

void ChromelessButton::setUnderlined(bool underlined)
{
    QFont f = font();
    f.setUnderline(underlined);
    // QWidget repaints and updates its geometry on a font change, so neither is asked for here.
    setFont(f);
}

void ChromelessButton::setFillsWidth(bool fills)
{
    setSizePolicy(fills ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ChromelessButton::setBusy(bool busy)
{
    // Starting a running timer again would restart its interval, and repeated calls could hold the
    // spinner still.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        m_spinnerTimer->start();
    else
        m_spinnerTimer->stop();
    updateGeometry();
    update();
}

void ChromelessButton::setSpinnerPixelSize(int pixelSize)
{
    m_spinnerPixelSize = pixelSize;
    updateGeometry();
}

int ChromelessButton::iconSide() const
{
    if (m_busy)
        return m_spinnerPixelSize;
    // QFontInfo gives the pixel size in use even for a font set in points, where QFont::pixelSize
    // would return -1.
    return m_symbolPixelSize > 0 ? m_symbolPixelSize : QFontInfo(font()).pixelSize();
}

bool ChromelessButton::showsIcon() const
{
    return m_busy || !m_symbol.isEmpty();
}

// Spacing counts only between an icon and a text. A 13 px icon, spacing 6 and a text of 50 by 16
// give 69 by 16; an icon alone gives 13 by 13.
QSize ChromelessButton::contentSize() const
{
    const QFontMetrics metrics(font());
    int width = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    int height = text().isEmpty() ? 0 : metrics.height();
    if (showsIcon()) {
        width += iconSide() + (text().isEmpty() ? 0 : m_spacing);
        height = qMax(height, iconSide());
    }
    return {width, height};
}

QSize ChromelessButton::sizeHint() const
{
    return contentSize().grownBy(m_padding);
}

QSize ChromelessButton::minimumSizeHint() const
{
    return sizeHint();
}

bool ChromelessButton::hitButton(const QPoint& pos) const
{
    // The padding and the corners outside the rounded shape take clicks too.
    return rect().contains(pos);
}

void ChromelessButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.7);

    RoundedBox::paintShape(painter, QRectF(rect()), m_radius, m_fill, m_stroke, m_strokeWidth);

    const QRect inner = rect().marginsRemoved(m_padding);
    const QSize content = contentSize();
    // Centres the content, or starts it at the left padding when it is too wide: 100 px of room
    // for 69 px of content starts 15 px in.
    int x = inner.left() + qMax(0, (inner.width() - content.width()) / 2);
    const int centreY = inner.top() + inner.height() / 2;

    if (showsIcon()) {
        const int side = iconSide();
        const QRect iconRect(x, centreY - side / 2, side, side);
        if (m_busy) {
            // An arc that turns, in the foreground colour.
            painter.save();
            QPen pen(m_foreground, qMax(1.5, side / 8.0));
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            // Drawn on the edge of the square, half the stroke would fall outside it, so the arc
            // is inset by the pen width.
            const QRectF arc = QRectF(iconRect).adjusted(pen.widthF(), pen.widthF(), -pen.widthF(), -pen.widthF());
            // Qt counts arcs in sixteenths of a degree, anticlockwise. The negated start angle
            // makes the spinner turn clockwise, and the 270 degree span leaves a quarter open.
            painter.drawArc(arc, -m_spinnerAngle * 16, 270 * 16);
            painter.restore();
        } else {
            painter.drawPixmap(iconRect, Symbols::pixmap(m_symbol, side, m_foreground, devicePixelRatioF()));
        }
        x += side + (text().isEmpty() ? 0 : m_spacing);
    }
    if (!text().isEmpty()) {
        painter.setPen(m_foreground);
        painter.setFont(font());
        const QFontMetrics metrics(font());
        const QRect textRect(x, centreY - metrics.height() / 2, metrics.horizontalAdvance(text()) + 1, metrics.height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
}

} // namespace cardora
