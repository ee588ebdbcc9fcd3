/*
 * Reads text from an image with Tesseract in two passes and returns the lines with boxes in the
 * image's own pixels, origin at the bottom left. recognize() lays the image on white, enlarges it,
 * turns it grey and runs pass() on it, then again on an inverted copy; a line from the second pass
 * is added only where no known line mostly overlaps it. Both passes share one engine, made on
 * first use and kept by the object.
 */
#include "platform/modules/TesseractTextRecognizer.h"

#include "base/Errors.h"

#include <QPainter>

#include <utility>
#include <vector>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace cardora {

namespace {
// Enlargement before reading; pass() divides by it again to return to the image's own pixels.
constexpr int scale = 2;
// Lines below this confidence are mostly noise read into drawings and
// edges, above all in the inverted pass.
constexpr float minimumConfidence = 60.0f;

bool overlapsMostly(const QRectF& a, const QRectF& b)
{
    const QRectF common = a.intersected(b);
    if (common.isEmpty())
        return false;
    // Measured against the smaller box, so a fragment inside a longer line counts as the same
    // text: 10x10 wholly inside 100x20 gives 1. Exactly half is not enough.
    const double area = common.width() * common.height();
    const double smaller = std::min(a.width() * a.height(), b.width() * b.height());
    return smaller > 0 && area / smaller > 0.5;
}
// The image for the second pass: the light paper reached from the edges
// stays white and everything else is inverted, so that light labels on dark
// boxes become dark on light, and dark labels already read vanish. A page
// that is dark at its edges is inverted whole.
QImage invertedForLightLabels(const QImage& gray)
{
    const int width = gray.width();
    const int height = gray.height();
    constexpr uchar lightLimit = 128;
    std::vector<uchar> paper(size_t(width) * size_t(height), 0);
    std::vector<std::pair<int, int>> stack;
    auto visit = [&](int x, int y) {
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        // Marked when pushed, not when popped, so no pixel enters the stack twice.
        if (!paper[i] && gray.constScanLine(y)[x] >= lightLimit) {
            paper[i] = 1;
            stack.emplace_back(x, y);
        }
    };
    for (int x = 0; x < width; ++x) {
        visit(x, 0);
        visit(x, height - 1);
    }
    for (int y = 0; y < height; ++y) {
        visit(0, y);
        visit(width - 1, y);
    }
    while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        if (x > 0)
            visit(x - 1, y);
        if (x + 1 < width)
            visit(x + 1, y);
        if (y > 0)
            visit(x, y - 1);
        if (y + 1 < height)
            visit(x, y + 1);
    }
    QImage result(gray.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        // A box of 40 with a label of 240 becomes 215 with a label of 15, dark on light; a dark
        // label of 20 on the paper fades to 235 beside 255.
        const uchar* in = gray.constScanLine(y);
        uchar* out = result.scanLine(y);
        for (int x = 0; x < width; ++x)
            out[x] = paper[size_t(y) * size_t(width) + size_t(x)] ? 255 : uchar(255 - in[x]);
    }
    return result;
}
} // namespace

TesseractTextRecognizer::TesseractTextRecognizer() = default;
TesseractTextRecognizer::~TesseractTextRecognizer()
{
    if (m_api)
        m_api->End();
}

tesseract::TessBaseAPI& TesseractTextRecognizer::engine()
{
    if (!m_api) {
        m_api = std::make_unique<tesseract::TessBaseAPI>();
        // Loading the language model takes long: once per process.
        if (m_api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) {
            // Dropped so that the next call tries to load again instead of using an engine that is
            // not ready.
            m_api.reset();
            throw PlatformError(QStringLiteral("The English text recognition data could not be loaded"));
        }
        m_api->SetPageSegMode(tesseract::PSM_SPARSE_TEXT);
    }
    return *m_api;
}

QList<RecognizedText> TesseractTextRecognizer::pass(const QImage& scaled, int originalHeight)
{
    tesseract::TessBaseAPI& api = engine();
    // One byte per pixel; the row length is passed separately because QImage pads rows to four
    // bytes.
    api.SetImage(scaled.constBits(), scaled.width(), scaled.height(), 1, int(scaled.bytesPerLine()));
    api.SetSourceResolution(144);
    if (api.Recognize(nullptr) != 0)
        throw PlatformError(QStringLiteral("Text recognition failed on this image"));

    QList<RecognizedText> found;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it)
        return found;
    const auto level = tesseract::RIL_TEXTLINE;
    do {
        std::unique_ptr<char[]> raw(it->GetUTF8Text(level));
        // In a do-while, continue still runs the Next() test, so skipping a line moves on to the
        // one after.
        if (!raw)
            continue;
        const QString text = QString::fromUtf8(raw.get()).trimmed();
        if (text.isEmpty() || it->Confidence(level) < minimumConfidence)
            continue;
        int left = 0, top = 0, right = 0, bottom = 0;
        if (!it->BoundingBox(level, &left, &top, &right, &bottom))
            continue;
        const double x = double(left) / scale;
        const double width = double(right - left) / scale;
        const double height = double(bottom - top) / scale;
        // With a height of 100, a bottom edge at 60 in the enlarged image is 30 from the top, so y
        // is 70.
        const double y = originalHeight - double(bottom) / scale; // to a bottom-left origin
        found.append({text, QRectF(x, y, width, height)});
    } while (it->Next(level));
    api.Clear();
    return found;
}

QList<RecognizedText> TesseractTextRecognizer::recognize(const QImage& image)
{
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return {};
    // Still in colour despite its name; grey comes only after the scaling.
    QImage gray = image.convertToFormat(QImage::Format_ARGB32);
    // Transparent parts count as white paper.
    QImage flattened(gray.size(), QImage::Format_RGB32);
    flattened.fill(Qt::white);
    {
        QPainter painter(&flattened);
        painter.drawImage(0, 0, gray);
    }
    const QImage scaled = flattened
                        .scaled(image.width() * scale, image.height() * scale, Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_Grayscale8);

    QList<RecognizedText> results = pass(scaled, image.height());
    for (const RecognizedText& extra : pass(invertedForLightLabels(scaled), image.height())) {
        bool known = false;
        // The first pass wins: where boxes mostly overlap, the second reading is dropped even if
        // its text differs.
        for (const RecognizedText& seen : results)
            known = known || overlapsMostly(seen.box, extra.box);
        if (!known)
            results.append(extra);
    }
    return results;
}

} // namespace cardora
