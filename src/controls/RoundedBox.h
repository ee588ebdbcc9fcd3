#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace cardora {

// A container drawn as a rounded rectangle with an optional fill and outline:
// the boxes, panels and option rows of the pages. Children go into its layout.
class RoundedBox : public QWidget {
    Q_OBJECT
public:
    explicit RoundedBox(QWidget* parent = nullptr);

    void setFill(const QColor& color);
    void setStroke(const QColor& color, qreal width);
    void setRadius(qreal radius);
    QColor fill() const { return m_fill; }
    QColor strokeColor() const { return m_stroke; }
    qreal strokeWidth() const { return m_strokeWidth; }

    // Fills the rounded rectangle and draws its outline inside it, as a
    // stroke of a clipped shape is drawn.
    static void paintShape(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill,
                           const QColor& stroke, qreal strokeWidth);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill = Qt::transparent;
    QColor m_stroke = Qt::transparent;
    qreal m_strokeWidth = 0;
    qreal m_radius = 0;
};

} // namespace cardora
