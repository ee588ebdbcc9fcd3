/*
 * Draws test diagrams and records where each piece of text was put, so an image comes with the
 * known positions of its labels. The constructor opens one painter on the diagram's image; the
 * drawing methods share it, and finish() closes it and returns the result, so drawing has to come
 * before that call. Most text goes through text(), which both paints and records, while turned()
 * records its own rotated bounds. The remaining functions wear down or fill images handed to them
 * and use none of the canvas's state.
 */
#include "DiagramCanvas.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QTransform>

#include <cmath>

namespace cardora::test {

DiagramCanvas::DiagramCanvas(const QString& name, QSize size, QColor paper)
{
    m_diagram.name = name;
    m_diagram.image = QImage(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so it is filled before painting starts.
    m_diagram.image.fill(paper);
    begin();
}

// QPainter::begin() resets the painter's settings, so the render hints must be set after it.
void DiagramCanvas::begin()
{
    m_painter.begin(&m_diagram.image);
    m_painter.setRenderHint(QPainter::Antialiasing);
    m_painter.setRenderHint(QPainter::TextAntialiasing);
}

// The size is in pixels, not points, so the text does not grow or shrink with the device's
// resolution.
QFont DiagramCanvas::font(const QString& family, int pixelSize, bool bold)
{
    QFont f(family);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QFont DiagramCanvas::condensed(const QString& family, int pixelSize, bool bold)
{
    QFont f = font(family, pixelSize, bold);
    f.setStretch(QFont::Condensed);
    return f;
}

// Measures with the same font it paints with, so the recorded box matches the text. The box spans
// the advance width and full font height, not just the ink. It is returned so that callers can
// attach a leader, and the painter keeps this font and pen afterwards.
QRect DiagramCanvas::text(const QString& line, QPoint topLeft, const QFont& f, QColor colour)
{
    m_painter.setFont(f);
    m_painter.setPen(colour);
    const QFontMetrics metrics(f);
    const QRect box(topLeft, QSize(metrics.horizontalAdvance(line), metrics.height()));
    m_painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, line);
    m_diagram.labels.append({line, box});
    return box;
}

QRect DiagramCanvas::twoLines(const QString& upper, const QString& lower, QPoint topLeft, const QFont& f, bool centred)
{
    const QFontMetrics metrics(f);
    const int widest = std::max(metrics.horizontalAdvance(upper), metrics.horizontalAdvance(lower));
    // Centring shifts the shorter line by half the difference: with a widest line of 100, a line
    // of 60 at x = 50 starts at 70.
    auto left = [&](const QString& line) {
        return centred ? topLeft.x() + (widest - metrics.horizontalAdvance(line)) / 2 : topLeft.x();
    };
    // Taken before the text() calls, because each adds one label. With four labels already
    // present, the pair stored in multiLine is 4 and 5.
    const int first = int(m_diagram.labels.size());
    const QRect a = text(upper, QPoint(left(upper), topLeft.y()), f);
    const QRect b = text(lower, QPoint(left(lower), topLeft.y() + metrics.lineSpacing()), f);
    m_diagram.multiLine.append({first, first + 1});
    return a.united(b);
}

// The ground is painted first so that the text lies on top. Only the text's own box is recorded,
// without the padding: an 80 by 18 box at (50, 50) gets a ground of 100 by 30 at (40, 44).
QRect DiagramCanvas::boxed(const QString& line, QPoint topLeft, const QFont& f, QColor ground, QColor ink)
{
    const QFontMetrics metrics(f);
    const QRect box(topLeft, QSize(metrics.horizontalAdvance(line), metrics.height()));
    m_painter.setPen(Qt::NoPen);
    m_painter.setBrush(ground);
    m_painter.drawRoundedRect(box.adjusted(-10, -6, 10, 6), 6, 6);
    return text(line, topLeft, f, ink);
}

QRect DiagramCanvas::turned(const QString& line, QPoint centre, const QFont& f, double degrees)
{
    const QFontMetrics metrics(f);
    // Centred on the origin, so that the rotation turns the text about its own middle.
    const QRect local(-metrics.horizontalAdvance(line) / 2, -metrics.height() / 2, metrics.horizontalAdvance(line),
                      metrics.height());
    // Without save and restore, everything drawn later would be moved and rotated too.
    m_painter.save();
    m_painter.translate(centre);
    m_painter.rotate(degrees);
    m_painter.setFont(f);
    m_painter.setPen(Qt::black);
    m_painter.drawText(local, Qt::AlignLeft | Qt::AlignVCenter, line);
    m_painter.restore();
    // Repeats the painter's steps in the same order; rotating first would swing the centre around
    // the image's corner. mapRect() gives the upright rectangle around the turned text: 80 by 20
    // becomes 20 by 80 at 90 degrees, and about 71 by 71 at 45.
    QTransform transform;
    transform.translate(centre.x(), centre.y());
    transform.rotate(degrees);
    const QRect bounds = transform.mapRect(local);
    m_diagram.labels.append({line, bounds});
    return bounds;
}

void DiagramCanvas::line(QPointF from, QPointF to, QColor colour, double width)
{
    m_painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    m_painter.drawLine(from, to);
}

// Starts 8 pixels outside the side of the label that faces the target, at mid-height, so the line
// does not touch the text. A target level with the centre in x gets the left side.
void DiagramCanvas::leader(const QRect& label, QPointF target, QColor colour, double width)
{
    const QPointF start = target.x() > label.center().x() ? QPointF(label.right() + 8, label.center().y())
                                                          : QPointF(label.left() - 8, label.center().y());
    line(start, target, colour, width);
}

// The colour applies to the leaders only; the text keeps the default colour of text(). The strings
// are read as Latin-1, so each byte becomes one character.
void DiagramCanvas::leaderLabels(std::initializer_list<LeaderLabel> labels, QColor colour, double width)
{
    for (const LeaderLabel& label : labels)
        leader(text(QString::fromLatin1(label.text), label.at, label.font), label.target, colour, width);
}

void DiagramCanvas::arrow(QPointF from, QPointF tip, QColor colour)
{
    line(from, tip, colour, 2);
    // Runs from the tip backwards, so its angle points away from the tip and the two corners land
    // behind it. For an arrow from (0, 0) to (100, 0) the angle is 180, and the corners lie near
    // (89, 5) and (89, -5).
    const QLineF shaft(tip, from);
    const QLineF side1 = QLineF::fromPolar(12, shaft.angle() + 25).translated(tip);
    const QLineF side2 = QLineF::fromPolar(12, shaft.angle() - 25).translated(tip);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(side1.p2());
    head.lineTo(side2.p2());
    head.closeSubpath();
    m_painter.fillPath(head, colour);
}

// The pen is centred on the ellipse's edge, so the outline reaches 1.5 pixels beyond the given
// rectangle.
void DiagramCanvas::shape(const QRectF& ellipse, QColor outline, QColor fill)
{
    m_painter.setPen(QPen(outline, 3));
    m_painter.setBrush(fill);
    m_painter.drawEllipse(ellipse);
}

// Painting ends before the diagram is copied out. After this there is no active painter until
// begin() is called again.
Diagram DiagramCanvas::finish()
{
    m_painter.end();
    return m_diagram;
}

// Works on its own copy, so the caller's diagram is unchanged. Labels keep their order and number,
// which keeps the index pairs in multiLine valid.
Diagram DiagramCanvas::degraded(Diagram diagram, double scale, int quality)
{
    const QSize size(int(std::round(diagram.image.width() * scale)), int(std::round(diagram.image.height() * scale)));
    const QImage shrunk = diagram.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    shrunk.save(&buffer, "JPEG", quality);
    // Decoding the compressed bytes again leaves the JPEG losses in the pixels; the conversion
    // restores the format the canvas uses.
    diagram.image = QImage::fromData(jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    for (TruthLabel& label : diagram.labels) {
        const QRectF box(label.box.x() * scale, label.box.y() * scale, label.box.width() * scale,
                         label.box.height() * scale);
        // Rounds outwards so that the box still covers the text: at scale 0.5, x = 11 with width
        // 21 spans 5.5 to 16 and becomes 5 to 16.
        label.box = box.toAlignedRect();
    }
    return diagram;
}

// Loses detail by shrinking and then stretching back to the original size: 300 by 150 with factor
// 3 passes through 100 by 50. The factor must not be zero, nor so large that a side shrinks to
// nothing.
void DiagramCanvas::blur(QImage& image, int factor)
{
    const QImage small = image.scaled(image.size() / factor, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image = small.scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
}

void DiagramCanvas::grain(QImage& image, QRandomGenerator& random, int amount)
{
    for (int y = 0; y < image.height(); ++y) {
        // Treats each pixel as one 32-bit QRgb, so the image must be in a 32-bit format such as
        // RGB32.
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // An amount of 40 draws from 0 to 80 and gives -40 to 40. The same n goes to all three
            // channels, so grain changes brightness more than hue, and clamping stops 250 + 20
            // from wrapping round.
            const int n = int(random.bounded(2 * amount + 1)) - amount;
            const QColor px(row[x]);
            row[x] = qRgb(std::clamp(px.red() + n, 0, 255), std::clamp(px.green() + n, 0, 255),
                          std::clamp(px.blue() + n, 0, 255));
        }
    }
}

void DiagramCanvas::photograph(QImage& image, QRandomGenerator& random, QColor from, QColor to)
{
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, image.width(), image.height());
    ground.setColorAt(0, from);
    ground.setColorAt(1, to);
    p.fillRect(image.rect(), ground);
    for (int i = 0; i < 60; ++i) {
        const QPointF centre(random.bounded(image.width()), random.bounded(image.height()));
        const double radius = 20 + random.bounded(100);
        QRadialGradient blob(centre, radius);
        const QColor tone(random.bounded(256), random.bounded(256), random.bounded(256), 120);
        blob.setColorAt(0, tone);
        // The edge keeps the centre's colour with zero alpha, so each blob fades out without a
        // visible rim.
        blob.setColorAt(1, QColor(tone.red(), tone.green(), tone.blue(), 0));
        p.setPen(Qt::NoPen);
        p.setBrush(blob);
        p.drawEllipse(centre, radius, radius);
    }
    // The painter must let go of the image before grain() writes to its pixels and blur() replaces
    // it.
    p.end();
    // Grain comes before blur so that the noise is smeared into soft mottling; the other way round
    // it would stay sharp from pixel to pixel.
    grain(image, random, 40);
    blur(image, 3);
}

} // namespace cardora::test
