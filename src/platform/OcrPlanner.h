#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

namespace cardora {

// Decides where a diagram needs more than one plain recognition pass, from
// a cheap look at its ink: light labels on dark boxes (read inverted) and
// rows of glyphs too small for the engine at their own size (read
// enlarged). Those spots go into one mosaic image, so the engine runs once
// more over a small picture instead of again over the whole diagram.
class OcrPlanner {
public:
    enum class Kind { LightOnDark, SmallText };

    struct Spot {
        Kind kind;
        QRect area;     // in the diagram, top-left pixels
        double scale;   // enlargement in the mosaic
        QRect slot;     // where it sits in the mosaic
    };

    struct Plan {
        QList<Spot> spots;
        QImage mosaic; // grey, dark ink on white; null when there are no spots
    };

    // gray: Format_Grayscale8, light paper. wellRead: boxes of lines a
    // first pass already read with confidence; spots on them are skipped.
    static Plan plan(const QImage& gray, const QList<QRect>& wellRead = {});

    // Connected areas of dark pixels, as boxes with their pixel counts.
    struct Blob {
        QRect box;
        int pixels = 0;
    };
    static QList<Blob> darkBlobs(const QImage& gray, int darkLimit);

    // Filled dark boxes with light marks inside, at label size.
    static QList<QRect> lightOnDarkAreas(const QImage& gray, const QList<Blob>& blobs);
    // Rows of glyph-sized blobs shorter than the engine reads well at scale 1.
    static QList<QRect> smallTextRows(const QImage& gray, const QList<Blob>& blobs);

    // The share of the smaller box that lies in the other.
    static double overlapOfSmaller(const QRect& a, const QRect& b);

    // The spot a mosaic point belongs to, or -1.
    static int spotAt(const Plan& plan, const QRect& mosaicBox);
    // A mosaic box taken back to diagram pixels.
    static QRect toDiagram(const Spot& spot, const QRect& mosaicBox);
};

} // namespace cardora
