#pragma once

#include "platform/TextRecognizer.h"

#include <memory>

namespace tesseract {
class TessBaseAPI;
}

namespace cardora {

// Tesseract with English data, sparse-text layout, on the image scaled by
// two; a second pass on the inverted image finds light labels on dark ground.
class TesseractTextRecognizer final : public TextRecognizer {
public:
    TesseractTextRecognizer();
    ~TesseractTextRecognizer() override;

    QList<RecognizedText> recognize(const QImage& image) override;

private:
    tesseract::TessBaseAPI& engine();
    QList<RecognizedText> pass(const QImage& scaled, int originalHeight);

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
};

} // namespace cardora
