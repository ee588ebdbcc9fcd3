#include "capture/VisionOCRService.h"

#include "capture/VisionOCRServiceError.h"
#include "base/Graphemes.h"
#include "base/KeptThreads.h"
#include "base/Log.h"
#include "base/PictureReader.h"
#include "base/Worker.h"
#include "platform/IsolatedPictureReader.h"
#include "platform/TextRecognizer.h"

#include <QFuture>
#include <QPromise>
#include <QSemaphore>
#include <QThreadPool>

#include <QCoroFuture>

#include <cmath>

namespace cardora {

namespace {
constexpr double characterWidth = 18.0;
constexpr double lineHeight = 40.0;
constexpr double deviationLimit = 1.2;
constexpr double squareLow = 0.85;
constexpr double squareHigh = 1.15;
constexpr double slantUnit = -45.0;
constexpr double singleCharacterAngle = -90.0;
constexpr double pi = 3.141592653589793;
constexpr qint64 groupingMaxDx = 30;
constexpr qint64 groupingMinDy = 6;

QString fixed(double value, int decimals) { return QString::asprintf(decimals == 2 ? "%.2f" : "%.1f", value); }

} // namespace

// What the worker hands back: plain values, no exception crosses threads.
struct VisionOCRService::Recognition {
    PictureReader::Verdict verdict = PictureReader::Verdict::notPicture;
    QString whyNotRead;
    bool raster = false;
    QSize size;
    QList<RecognizedText> found;
    std::optional<QString> failure;
};

VisionOCRService::VisionOCRService(TextRecognizer& recognizer)
    : m_recognizer(recognizer.forWorker())
    , m_finished(std::make_shared<QSemaphore>())
{
}

namespace {
// The thread every recognition of the process runs on, kept for the run:
// the recognizer's engine is made on it at the first image and used by it
// alone, and no thread a recognition waits for is made after the start.
// Touched on the GUI thread only. The pool is never destroyed: a
// recognition may be left running at the quit.
QThreadPool* recognitionPool = nullptr;
bool recognitionThreadKept = false;

bool keepRecognitionThread()
{
    if (recognitionThreadKept)
        return true;
    if (!recognitionPool) {
        recognitionPool = new QThreadPool;
        recognitionPool->setObjectName(QStringLiteral("Text recognition"));
    }
    // Not waited for: a thread the system made comes in its own time.
    if (!keepThreads(*recognitionPool, 1, 0).refused)
        return recognitionThreadKept = true;
    // The pool counts the thread that was never made as busy for good, so
    // it can never run a recognition: the next image gets a new one.
    recognitionPool = nullptr;
    return false;
}
} // namespace

bool VisionOCRService::makeThreadAtStart()
{
    return keepRecognitionThread();
}

VisionOCRService::~VisionOCRService()
{
    // Going while it recognises is the quit: the recognizer stops at its
    // next word instead of reading the page to its end. A page it is still
    // laying out (a photo full of marks) is left behind, as picture decodes
    // are: the quit waits for neither.
    if (m_finished->available() < m_started) {
        m_recognizer->cancel();
        if (!m_finished->tryAcquire(m_started, quitWaitMs)) {
            logLine(QStringLiteral("⚠️ Text recognition left running at quit"));
            // Its thread runs on with what it holds.
            workLeftBehind.store(true);
        }
    }
}

VisionOCRService::Recognition VisionOCRService::recognise(TextRecognizer& recognizer, const QByteArray& imageData)
{
    Recognition recognition;
    // A larger picture is read scaled down, never whole; the boxes found are
    // taken back to the picture's own pixels, where the masks go.
    const PictureReader::Result picture = IsolatedPictureReader::readWithin(imageData, recognitionPixels);
    recognition.size = picture.size;
    recognition.verdict = picture.verdict;
    recognition.whyNotRead = picture.whyNotRead;
    if (picture.verdict != PictureReader::Verdict::picture)
        return recognition;
    recognition.raster = !picture.format.startsWith("svg");
    // Where the time goes from here on is the recognizer's.
    logLineFromAnyThread(QStringLiteral("   Recognising text in a %1x%2 copy")
                             .arg(picture.image.width())
                             .arg(picture.image.height()));
    try {
        recognition.found = recognizer.recognize(picture.image);
    } catch (const std::exception& error) {
        recognition.failure = describeError(error);
    }
    if (picture.image.size() != picture.size) {
        const double sx = double(picture.size.width()) / picture.image.width();
        const double sy = double(picture.size.height()) / picture.image.height();
        for (RecognizedText& line : recognition.found) {
            const QRectF box = line.box;
            line.box = QRectF(box.x() * sx, box.y() * sy, box.width() * sx, box.height() * sy);
        }
    }
    return recognition;
}

QCoro::Task<TextDetectionResult> VisionOCRService::detectTextRegions(QByteArray imageData)
{
    logLine(QStringLiteral("🔍 Starting Vision OCR text detection..."));
    if (!keepRecognitionThread()) {
        logLine(QStringLiteral("⚠️ Text recognition could not start its thread: the system is at its limit of tasks"));
        throw PictureNotReadHere(PictureReader::atTaskLimitText());
    }
    // The hand-off to the worker is the only shared state: the promise.
    auto promise = std::make_shared<QPromise<Recognition>>();
    QFuture<Recognition> future = promise->future();
    promise->start();
    ++m_started;
    recognitionPool->start([promise, recognizer = m_recognizer, imageData, finished = m_finished]() mutable {
        promise->addResult(recognise(*recognizer, imageData));
        promise->finish();
        // Whatever of the recognizer this held goes before the quit hears
        // of the end: the engine is never let go under a quit that goes on.
        recognizer.reset();
        finished->release();
    });
    const Recognition recognition = co_await future;
    co_return resultOf(recognition);
}

TextDetectionResult VisionOCRService::detectTextRegionsNow(const QByteArray& imageData)
{
    logLine(QStringLiteral("🔍 Starting Vision OCR text detection..."));
    return resultOf(recognise(*m_recognizer, imageData));
}

TextDetectionResult VisionOCRService::resultOf(const Recognition& recognition)
{
    if (!recognition.whyNotRead.isEmpty())
        throw PictureNotReadHere(recognition.whyNotRead);
    switch (recognition.verdict) {
    case PictureReader::Verdict::picture:
        break;
    case PictureReader::Verdict::notPicture:
        throw VisionOCRServiceError::invalidImage();
    case PictureReader::Verdict::tooLarge:
        throw VisionOCRServiceError::imageTooLarge(recognition.size);
    case PictureReader::Verdict::tookTooLong:
        throw VisionOCRServiceError::imageTookTooLong();
    }
    logLine(QStringLiteral("   Image dimensions: %1x%2").arg(recognition.size.width()).arg(recognition.size.height()));
    if (recognition.failure) {
        logLine(QStringLiteral("❌ Vision request error: ") + *recognition.failure);
        throw VisionOCRServiceError::requestFailed(*recognition.failure);
    }
    const QList<RecognizedText>& found = recognition.found;
    logLine(QStringLiteral("✅ Vision detected %1 text regions").arg(found.size()));

    TextDetectionResult result;
    if (recognition.raster)
        result.rasterSize = recognition.size;
    for (const RecognizedText& observation : found) {
        if (observation.text.isEmpty())
            continue;
        result.regions.append(regionFor(observation.text, observation.box));
    }
    result.groupingCandidates = groupingCandidates(result.regions);
    logLine(QStringLiteral("✅ Found %1 grouping candidates").arg(result.groupingCandidates.size()));
    return result;
}

TextRegion VisionOCRService::regionFor(const QString& text, const QRectF& box)
{
    const qint64 n = graphemes::count(text);
    qint64 x = qint64(std::trunc(box.x()));
    qint64 y = qint64(std::trunc(box.y()));
    qint64 w = qint64(std::trunc(box.width()));
    qint64 h = qint64(std::trunc(box.height()));

    double angle = 0.0;
    // A degenerate box has no shape to read a slant from.
    if (n > 0 && w > 0 && h > 0) {
        const double expected = lineHeight / (double(n) * characterWidth);
        const double actual = double(h) / double(w);
        const double deviation = actual / expected;
        logLine(QStringLiteral("   📏 '%1': expected ratio=%2, actual ratio=%3")
                    .arg(text, fixed(expected, 2), fixed(actual, 2)));
        if (n >= 2 && deviation > deviationLimit) {
            if (actual > squareLow && actual < squareHigh) {
                angle = slantUnit;
                logLine(QStringLiteral("   🔄 Near-square box detected → 45° rotation"));
            } else if (actual >= squareHigh) {
                angle = slantUnit + std::min(1.0, actual - squareHigh) * slantUnit;
                logLine(QStringLiteral("   🔄 Tall box detected → %1° rotation").arg(fixed(angle, 1)));
            } else {
                double t = (actual - expected) / (squareLow - expected);
                if (t < 0)
                    t = 0;
                angle = t > 1 ? slantUnit : slantUnit * t;
                logLine(QStringLiteral("   🔄 Moderate slant detected → %1° rotation").arg(fixed(angle, 1)));
            }
            const double theta = std::fabs(angle) * pi / 180.0;
            const double r = double(n) * characterWidth / lineHeight;
            const double trueHeight = double(w) / (r * std::cos(theta) + std::sin(theta));
            const double trueWidth = r * trueHeight;
            const qint64 newW = qint64(std::trunc(trueWidth));
            const qint64 newH = qint64(std::trunc(trueHeight));
            logLine(QStringLiteral("   📐 Calculated true dimensions: %1x%2 (from inflated box %3x%4)")
                        .arg(newW).arg(newH).arg(w).arg(h));
            const qint64 dx = (w - newW) / 2;
            const qint64 dy = (h - newH) / 2;
            logLine(QStringLiteral("   📐 Adjusting position: x offset=%1, y offset=%2").arg(dx).arg(dy));
            x += dx;
            y += dy;
            w = newW;
            h = newH;
            logLine(QStringLiteral("   ✅ Applying rotation: %1° (ratio deviation: %2x)")
                        .arg(fixed(angle, 1), fixed(deviation, 2)));
        } else if (deviation > deviationLimit && n == 1) {
            angle = singleCharacterAngle;
            logLine(QStringLiteral("   🔄 Single character, tall box → 90° rotation"));
        } else {
            logLine(QStringLiteral("   ➡️  Box ratio matches horizontal text, angle=0°"));
        }
    }
    logLine(QStringLiteral("   - '%1': pos=(%2,%3), size=%4x%5, angle=%6°, chars=%7")
                .arg(text, QString::number(x), QString::number(y), QString::number(w), QString::number(h),
                     fixed(angle, 1), QString::number(n)));
    TextRegion region;
    region.text = text;
    region.x = x;
    region.y = y;
    region.width = w;
    region.height = h;
    region.angle = angle;
    return region;
}

QList<QPair<int, int>> VisionOCRService::groupingCandidates(const QList<TextRegion>& regions)
{
    QList<QPair<int, int>> candidates;
    for (int i = 0; i < regions.size(); ++i) {
        for (int j = i + 1; j < regions.size(); ++j) {
            const TextRegion& a = regions.at(i);
            const TextRegion& b = regions.at(j);
            const qint64 dx = std::llabs(a.x - b.x);
            const qint64 dy = std::llabs(a.y - b.y);
            const qint64 s = a.height + b.height;
            if (dx < groupingMaxDx && dy >= groupingMinDy && dy < (s / 2) * 2) {
                logLine(QStringLiteral("   🔍 Grouping candidate: '%1' + '%2' (x_diff=%3, y_diff=%4)")
                            .arg(a.text, b.text, QString::number(dx), QString::number(dy)));
                candidates.append({i, j});
            }
        }
    }
    return candidates;
}

} // namespace cardora
