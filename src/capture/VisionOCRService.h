#pragma once

#include "ai/TextRegion.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QRectF>
#include <QSize>

#include <memory>
#include <optional>

#include <QCoroTask>

class QSemaphore;

namespace cardora {

class TextRecognizer;

struct TextDetectionResult {
    QList<TextRegion> regions;
    // Pairs (first < second) of regions stacked closely in one column,
    // which may be the lines of one label.
    QList<QPair<int, int>> groupingCandidates;
    // The picture's size in pixels, from the one decode the recognition
    // made; nothing for a drawing (SVG), which has no pixels of its own.
    std::optional<QSize> rasterSize;
};

// Finds the text labels of an image and estimates the slant of each from the
// shape of its box. Fails with VisionOCRServiceError.
class VisionOCRService {
public:
    // The service holds the recognizer's forWorker(), which its worker keeps
    // while it recognises; from the first detection on, only the worker
    // uses it.
    explicit VisionOCRService(TextRecognizer& recognizer);
    // Cancels a recognition still running (the recognizer stays cancelled:
    // this is the quit) and waits for it to stop, or leaves it running
    // (workLeftBehind, and a line says so) when it does not stop within
    // quitWaitMs.
    ~VisionOCRService();
    static constexpr int quitWaitMs = 1000;

    // Makes the one thread every recognition of the process runs on, kept
    // for the run: at cardora's start, as a thread made later may be
    // refused. False when the system would not make it. A service whose
    // process made none (tests, tools) makes it at its first image.
    static bool makeThreadAtStart();

    // Decodes and recognises on the worker thread (boxes in the picture's
    // own pixels, whatever size it was read at); the result comes back on
    // the calling thread. The task touches nothing of the service once the
    // worker has answered, so a caller may destroy it meanwhile.
    QCoro::Task<TextDetectionResult> detectTextRegions(QByteArray imageData);
    // The same on the calling thread (benchmarks, tools).
    TextDetectionResult detectTextRegionsNow(const QByteArray& imageData);

    // Pictures larger than this (12 megapixels, a usual phone camera's
    // photo) are recognised from a copy scaled down to it: labels a phone
    // photo shows legibly stay legible, and the recognizer's time and memory
    // stay bounded whatever the picture's size.
    static constexpr qint64 recognitionPixels = 12'000'000;

    // One label: its box in bottom-left image pixels, the angle estimated.
    static TextRegion regionFor(const QString& text, const QRectF& box);
    static QList<QPair<int, int>> groupingCandidates(const QList<TextRegion>& regions);

private:
    struct Recognition;
    static Recognition recognise(TextRecognizer& recognizer, const QByteArray& imageData);
    static TextDetectionResult resultOf(const Recognition& recognition);

    // Shared with the recognition under way, which may outlast the service
    // and the recognizer it came from.
    std::shared_ptr<TextRecognizer> m_recognizer;
    // Released by each recognition of this service once it let go of the
    // recognizer: the quit waits for this service's work, not the thread's.
    std::shared_ptr<QSemaphore> m_finished;
    int m_started = 0;
};

} // namespace cardora
