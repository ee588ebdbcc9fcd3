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
    // Throws PlatformError when recognition cannot run or was cancelled.
    virtual QList<RecognizedText> recognize(const QImage& image) = 0;
    // Ends a recognition under way as soon as the engine lets it, and every
    // later one at once: the quit waits for nothing. Any thread may call it.
    virtual void cancel();
};

} // namespace cardora
