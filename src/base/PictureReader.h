#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace cardora {

// Reads pictures of every size a user's camera or browser makes. Qt builds
// no bitmap over its allocation limit (128 MB, about 33 megapixels): where a
// smaller copy serves (a check, a preview, text recognition) the picture is
// read scaled, which JPEG and PNG do without the full-size bitmap; a full
// bitmap is built up to a bound of ours, past which the picture is too large,
// never "no picture". Every read takes in the whole stream, so a picture cut
// short is no picture; a JPEG must also reach its end marker, as Qt fills a
// cut one with grey. Holds nothing: any thread may read, and large pictures
// are read on a worker.
class PictureReader {
public:
    enum class Verdict { picture, notPicture, tooLarge };
    struct Result {
        Verdict verdict = Verdict::notPicture;
        QByteArray format; // as Qt names it: "jpeg", "png", "svg"...
        QSize size;        // the picture's own size in pixels
        QImage image;      // the decode at the size asked for; null unless a picture
    };

    // Qt's allocation limit for the whole process, raised to this once before
    // anything is decoded (QT_IMAGEIO_MAXALLOC, when set, still wins): about
    // 130 megapixels at 32 bits a pixel for formats decoded whole.
    static constexpr int allocationLimitMegabytes = 512;

    // Decoded to fit in `bound` (aspect kept, never enlarged); at its own
    // size when the bound is not valid.
    static Result read(const QByteArray& data, QSize bound = QSize());
    // Decoded with at most this many pixels (aspect kept, never enlarged).
    static Result readWithin(const QByteArray& data, qint64 pixels);
    // Whether the data is a whole picture, and its size: decoded at an
    // eighth of its size (JPEG decodes at that scale directly).
    static Result check(const QByteArray& data);

    // The picture's own size from its header alone; invalid when unknown.
    static QSize sizeOf(const QByteArray& data);
    // What a picture past the bound is called, wherever it is refused.
    static QString tooLargeText(QSize size);

    // Whether a JPEG stream runs from its start marker through every segment
    // and scan to its end marker (what follows the end marker is not read).
    static bool jpegReachesItsEnd(const QByteArray& data);
    // The bitmap Qt would build for the picture whole is over the limit.
    static bool overLimit(QSize size, QImage::Format format);
};

} // namespace cardora
