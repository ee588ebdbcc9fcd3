/*
 * Reads lines of English text from an image with Tesseract, in two passes: as drawn, then
 * inverted, which turns light text on a dark ground into dark on light. recognize() flattens the
 * image onto white, doubles its size and makes it grey; pass() runs the engine and maps the boxes
 * back to the original pixels. Both passes share the engine that engine() loads on first use.
 */
#include "platform/TesseractTextRecognizer.h"

#include "platform/Errors.h"

#include <QPainter>

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

namespace cardora {

namespace {
constexpr int scale = 2;
// Lines below this confidence are mostly noise read into drawings and
// edges, above all in the inverted pass.
constexpr float minimumConfidence = 60.0f;

// The overlap is measured against the smaller box, so a fragment inside a longer line counts as
// the same text: a 10x10 box within a 100x10 one gives 100 / 100 = 1, above 0.5.
bool overlapsMostly(const QRectF& a, const QRectF& b)
{
    const QRectF common = a.intersected(b);
    if (common.isEmpty())
        return false;
    const double area = common.width() * common.height();
    const double smaller = std::min(a.width() * a.height(), b.width() * b.height());
    return smaller > 0 && area / smaller > 0.5;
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
            // Left set, the pointer would make the next call return an engine without language
            // data; reset, that call tries to load again.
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
    // One byte per pixel, with the row stride passed separately because QImage pads rows to four
    // bytes: a width of 10 takes 12.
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
        // In a do-while, continue still evaluates the condition, so a skipped line moves the
        // iterator on.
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
        // For an image 100 high and a bottom edge at 60 in the doubled one, y is 100 - 30 = 70.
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
    QImage gray = image.convertToFormat(QImage::Format_ARGB32);
    // Transparent parts count as white paper.
    QImage flattened(gray.size(), QImage::Format_RGB32);
    flattened.fill(Qt::white);
    {
        QPainter painter(&flattened);
        painter.drawImage(0, 0, gray);
    }
    QImage scaled = flattened
                        .scaled(image.width() * scale, image.height() * scale, Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_Grayscale8);

    QList<RecognizedText> results = pass(scaled, image.height());
    scaled.invertPixels();
    for (const RecognizedText& extra : pass(scaled, image.height())) {
        // An inverted-pass line is added only if it overlaps nothing kept so far, so the first
        // pass wins.
        bool known = false;
        for (const RecognizedText& seen : results)
            known = known || overlapsMostly(seen.box, extra.box);
        if (!known)
            results.append(extra);
    }
    return results;
}

} // namespace cardora
