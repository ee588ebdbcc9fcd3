#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <atomic>
#include <climits>

namespace cardora {

// Decides where a diagram needs more than one plain recognition pass, from
// a cheap look at its ink: light labels on dark boxes or dark ground (read
// inverted), rows of glyphs too small for the engine at their own size, and
// rows of text the first pass could not read at all (read enlarged). Those spots go into one mosaic image, so the engine runs once
// more over a small picture instead of again over the whole diagram.
class OcrPlanner {
public:
    enum class Kind { LightOnDark, DarkText };

    struct Spot {
        Kind kind;
        QRect area;     // in the diagram, top-left pixels
        double scale;   // enlargement in the mosaic
        QRect slot;     // where it sits in the mosaic
        double degrees = 0; // slant of the text, turned level in the mosaic
        int tallestGlyph = 0; // upright strokes taller than this are no text; 0: unknown
    };

    struct Plan {
        QList<Spot> spots;
        QImage mosaic; // grey, dark ink on white; null when there are no spots
    };

    // gray: Format_Grayscale8, light paper. wellRead: boxes of lines a
    // first pass read with confidence, no spot goes there; read: boxes of
    // the other lines it read, no light-on-dark spot goes there.
    // stop, when given, is watched row by row: once set, an empty plan
    // comes back soon, whatever the picture's size.
    static Plan plan(const QImage& gray, const QList<QRect>& wellRead = {}, const QList<QRect>& read = {},
                     const std::atomic<bool>* stop = nullptr);

    // Connected areas of dark pixels, as boxes with their pixel counts.
    struct Blob {
        QRect box;
        int pixels = 0;
    };
    // Runs longer than longestRun are left out.
    static QList<Blob> darkBlobs(const QImage& gray, int darkLimit, int longestRun = INT_MAX,
                                 const std::atomic<bool>* stop = nullptr);

    // Filled dark boxes with light marks inside, at label size.
    static QList<QRect> lightOnDarkAreas(const QImage& gray, const QList<Blob>& blobs);
    // Dark blobs without the long runs of lines and rules.
    static QList<Blob> glyphBlobs(const QImage& gray, const std::atomic<bool>* stop = nullptr);
    // Rows of dark glyphs on light ground.
    static QList<QRect> darkTextRows(const QImage& gray, const QList<Blob>& glyphs);
    // Rows of light glyphs on dark ground (a dark part of a photograph).
    static QList<QRect> lightTextRows(const QImage& gray, const std::atomic<bool>* stop = nullptr);
    // Light marks, brighter than their surroundings, as black on white.
    static QImage lighterThanAround(const QImage& gray, const std::atomic<bool>* stop = nullptr);
    // Glyphs in a line that runs at a slant (text written along a root or
    // a coast). Glyphs inside the given rows are not considered.
    struct SlantedRow {
        QRect area;
        double degrees; // clockwise on screen
    };
    static QList<SlantedRow> slantedRows(const QImage& gray, const QList<Blob>& blobs, const QList<QRect>& levelRows);
    // Rows of at least three blobs of similar height side by side, standing
    // on light ground (dark glyphs) or on dark ground (light glyphs).
    static QList<QRect> glyphRows(const QImage& gray, const QList<Blob>& blobs, int minimumHeight, int maximumHeight,
                                  bool lightGround);

    // The share of the smaller box that lies in the other.
    static double overlapOfSmaller(const QRect& a, const QRect& b);

    // The spot a mosaic point belongs to, or -1.
    static int spotAt(const Plan& plan, const QRect& mosaicBox);
    // A mosaic box taken back to diagram pixels.
    static QRect toDiagram(const Spot& spot, const QRect& mosaicBox);
};

} // namespace cardora
