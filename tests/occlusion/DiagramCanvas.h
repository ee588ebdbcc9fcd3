#pragma once

#include "DiagramFixtures.h"

#include <QColor>
#include <QFont>
#include <QPainter>

#include <initializer_list>

class QRandomGenerator;

namespace cardora::test {

// A label written at a place, with a leader line to what it names.
struct LeaderLabel {
    const char* text;
    QFont font;
    QPoint at;
    QPointF target;
};

// Draws one diagram and keeps the truth of what it writes.
class DiagramCanvas {
public:
    DiagramCanvas(const QString& name, QSize size, QColor paper = Qt::white);

    QPainter& painter() { return m_painter; }
    QImage& image() { return m_diagram.image; }

    static QFont font(const QString& family, int pixelSize, bool bold = false);
    // The same font, narrowed as a condensed face is.
    static QFont condensed(const QString& family, int pixelSize, bool bold = false);

    // Writes text with its top-left corner at topLeft; returns its box.
    QRect text(const QString& line, QPoint topLeft, const QFont& f, QColor colour = Qt::black);
    // Two lines of one label, left-aligned or centred on each other.
    QRect twoLines(const QString& upper, const QString& lower, QPoint topLeft, const QFont& f, bool centred = false);
    // Light text on a dark rounded box.
    QRect boxed(const QString& line, QPoint topLeft, const QFont& f, QColor ground, QColor ink = Qt::white);
    // Text turned by degrees about its centre; the truth is the turned box's bounds.
    QRect turned(const QString& line, QPoint centre, const QFont& f, double degrees);

    void line(QPointF from, QPointF to, QColor colour = QColor(90, 90, 90), double width = 2);
    // A leader line from a label's side nearer its target, a few pixels
    // short of the text.
    void leader(const QRect& label, QPointF target, QColor colour = QColor(90, 90, 90), double width = 2);
    // Each label written in turn, with its leader line.
    void leaderLabels(std::initializer_list<LeaderLabel> labels, QColor colour, double width);
    void arrow(QPointF from, QPointF tip, QColor colour = QColor(40, 40, 40));
    void shape(const QRectF& ellipse, QColor outline = QColor(120, 120, 120), QColor fill = Qt::transparent);

    // Works on the picture itself, outside the painter (grain, blur).
    template <typename Work>
    void onPixels(Work work)
    {
        m_painter.end();
        work(m_diagram.image);
        begin();
    }

    Diagram finish();

    // A picture as it arrives from a screenshot of a web page or a phone:
    // scaled, then saved as a JPEG. The truth is scaled with it.
    static Diagram degraded(Diagram diagram, double scale, int quality);
    // Blurred as a photograph out of focus: shrunk and grown back smoothly.
    static void blur(QImage& image, int factor);
    static void grain(QImage& image, QRandomGenerator& random, int amount);
    // Soft coloured blobs over a gradient, then grain and blur: a photograph.
    static void photograph(QImage& image, QRandomGenerator& random, QColor from, QColor to);

private:
    void begin();

    Diagram m_diagram;
    QPainter m_painter;
};

} // namespace cardora::test
