#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <memory>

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
    // What a worker thread holds and calls while it recognises: everything
    // a recognition touches stays alive while anyone holds it, even once
    // this object is gone (the quit destroys the recognizer while a page,
    // or the module behind it, may still be loading). By default this
    // object itself, unowned, for recognizers that outlive their users.
    virtual std::shared_ptr<TextRecognizer> forWorker();
};

} // namespace cardora
