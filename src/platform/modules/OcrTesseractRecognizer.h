#pragma once

#include "platform/TextRecognizer.h"

#include <QRect>

#include <atomic>
#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace cardora {

// Tesseract for label diagrams: one sparse-text pass over the image at its
// own size, and one more over a small mosaic of the spots that pass reads
// badly (light labels on dark boxes, inverted; tiny labels, enlarged).
// Lines are cut at wide gaps and cleared of the stray marks that leader
// lines and arrows leave at their ends. It reads on the thread that calls
// it, with no thread of its own.
class OcrTesseractRecognizer final : public TextRecognizer {
public:
    OcrTesseractRecognizer();
    ~OcrTesseractRecognizer() override;

    QList<RecognizedText> recognize(const QImage& image) override;
    // A recognition stopped says so at its end, with the words the engine
    // went on to read after it was told to stop.
    void cancel() override;

    struct Line {
        QString text;
        QRect box; // top-left pixels of the image read
        float confidence = 0;
    };
    // A word as read, without the marks stuck to the chosen ends; empty
    // when nothing of it is a letter or digit.
    static QString cleanedWord(const QString& word, bool front = true, bool back = true);
    // Whether a line is worth keeping: short readings need more certainty.
    static bool believable(const Line& line);

private:
    tesseract::TessBaseAPI& engine();
    // The first pass says when its first word is read: the recognition can
    // stop from then on. Without blocks the whole picture is read as sparse
    // text; with them, each block alone as one block of text.
    QList<Line> pass(const QImage& gray, int resolution, bool tellFirstWord, const QList<QRect>& blocks = {});
    // Recognises the image or rectangle set and adds the lines it reads.
    void readPage(QList<Line>& lines, bool tellFirstWord);

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::atomic<bool> m_cancelled{false};
};

} // namespace cardora
