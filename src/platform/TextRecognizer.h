#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

namespace cardora {

// One line of text found in an image; the box is in image pixels with its
// origin at the image's bottom-left corner (y grows upwards).
struct RecognizedText {
    QString text;
    QRectF box;
};

class TextRecognizer {
public:
    virtual ~TextRecognizer();
    // Throws PlatformError when recognition cannot run.
    virtual QList<RecognizedText> recognize(const QImage& image) = 0;
};

} // namespace cardora
