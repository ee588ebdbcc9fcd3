#pragma once

#include "ai/TextRegion.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRectF>

#include <QCoroTask>

namespace cardora {

class TextRecognizer;

struct TextDetectionResult {
    QList<TextRegion> regions;
    // Pairs (first < second) of regions stacked closely in one column,
    // which may be the lines of one label.
    QList<QPair<int, int>> groupingCandidates;
};

// Finds the text labels of an image and estimates the slant of each from the
// shape of its box. Fails with VisionOCRServiceError.
class VisionOCRService {
public:
    explicit VisionOCRService(TextRecognizer& recognizer);

    // Asynchronous in its signature only: the recognition runs at once on
    // the calling thread.
    QCoro::Task<TextDetectionResult> detectTextRegions(QByteArray imageData);
    TextDetectionResult detectTextRegionsNow(const QByteArray& imageData);

    // One label: its box in bottom-left image pixels, the angle estimated.
    static TextRegion regionFor(const QString& text, const QRectF& box);
    static QList<QPair<int, int>> groupingCandidates(const QList<TextRegion>& regions);

private:
    TextRecognizer& m_recognizer;
};

} // namespace cardora
