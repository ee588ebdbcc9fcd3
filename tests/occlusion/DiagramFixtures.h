#pragma once

#include "ai/TextRegion.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>

namespace cardora::test {

// One label line as drawn: its text and the box it was drawn in, in
// top-left image pixels.
struct TruthLabel {
    QString text;
    QRect box;
};

// A labelled diagram drawn in code, with the truth of every label line.
struct Diagram {
    QString name;
    QImage image;
    QList<TruthLabel> labels;
    // Lines that belong to one label (indices into labels, upper first).
    QList<QPair<int, int>> multiLine;
};

// The kinds of diagrams students drop: several fonts and sizes, two-line
// labels, labels touching leader lines and arrows, light labels on dark
// boxes, a slanted label, labels on a photograph-like background, tiny
// labels, and one with a bit of everything.
QList<Diagram> diagramFixtures();
// Diagrams as they come from elsewhere: shrunk and JPEG-compressed, boxed
// labels over blurred photographs and gradient noise, serif and condensed
// faces, labels 10 to 12 pixels high.
QList<Diagram> unevenDiagramFixtures();
// Diagrams as textbooks and slides have them: serif labels, white labels
// in dark boxes, a figure scaled and saved as a JPEG at the usual quality,
// coloured labels straight on a photograph.
QList<Diagram> textbookDiagramFixtures();

// How well recognised regions (bottom-left pixels) match a diagram's truth.
// A label counts as found when a region overlaps its box and the texts match
// after trimming and case folding; precision counts the regions that find
// some label.
struct RecognitionScore {
    int labels = 0;
    int foundLabels = 0;
    int regions = 0;
    int correctRegions = 0;
    QStringList missed;    // truth texts not found
    QStringList spurious;  // region texts that found nothing

    double recall() const { return labels ? double(foundLabels) / labels : 1.0; }
    double precision() const { return regions ? double(correctRegions) / regions : 1.0; }
    RecognitionScore& operator+=(const RecognitionScore& other);
};

RecognitionScore scoreRecognition(const Diagram& diagram, const QList<TextRegion>& regions);

} // namespace cardora::test
