#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace cardora {

struct PictureHeader;

// Past these a picture is too large to read. They take a 160 megapixel
// panorama and a 12000x10000 progressive photo; what one decode costs on
// top of them is the copy a road asks for (at most the preview or the
// recognition copy), or the whole bitmap for a read at full size.
struct PictureLimits {
    qint64 pixels = 250'000'000;
    // The decoder's own memory, whatever size is asked of it.
    qint64 decoderBytes = qint64(512) * 1024 * 1024;
    // No encoder writes more; each scan goes over the whole picture again.
    int jpegScans = 300;
    // The 8x8 blocks all scans of a JPEG visit together: about twelve
    // passes over the largest progressive JPEG the memory takes.
    qint64 jpegBlockVisits = qint64(64) * 1024 * 1024;
};

// Reads pictures of every size a user's camera or browser makes, and never
// more than their header lets it know beforehand: before anything is decoded,
// the header and structure tell the decoder's memory and work (PictureHeader),
// and a picture past the limits is refused without allocating. So a file gets
// one verdict on every road, whatever size each road asks for. Where a
// smaller copy serves (a check, a preview, text recognition) the picture is
// read scaled, which JPEG and non-interlaced PNG do without the full bitmap.
// Every read takes in the whole stream, so a picture cut short is no picture;
// a JPEG must also reach its end marker with data enough for its blocks, as
// Qt fills a cut one with grey. Holds nothing: any thread may read, and large
// pictures are read on a worker.
class PictureReader {
public:
    enum class Verdict { picture, notPicture, tooLarge };
    struct Result {
        Verdict verdict = Verdict::notPicture;
        QByteArray format; // as Qt names it: "jpeg", "png", "svg"...
        QSize size;        // the picture's own size in pixels
        QImage image;      // the decode at the size asked for; null unless a picture
    };
    using Limits = PictureLimits;

    // Qt's allocation limit for the whole process, raised to this once before
    // anything is decoded (QT_IMAGEIO_MAXALLOC, when set, still wins): about
    // 130 megapixels at 32 bits a pixel for formats decoded whole.
    static constexpr int allocationLimitMegabytes = 512;

    // Decoded to fit in `bound` (aspect kept, never enlarged); at its own
    // size when the bound is not valid, which also needs the whole bitmap
    // within the decoder's limit.
    static Result read(const QByteArray& data, QSize bound = QSize(), const Limits& limits = Limits());
    // Decoded with at most this many pixels (aspect kept, never enlarged).
    static Result readWithin(const QByteArray& data, qint64 pixels, const Limits& limits = Limits());
    // Whether the data is a whole picture, and its size: decoded at an
    // eighth of its size (JPEG decodes at that scale directly).
    static Result check(const QByteArray& data, const Limits& limits = Limits());

    // What the header alone says of a picture, before any decode.
    static Verdict verdictOf(const PictureHeader& header, const Limits& limits = Limits());
    // The picture's own size from its header alone; invalid when unknown.
    static QSize sizeOf(const QByteArray& data);
    // What a picture past the limits is called, wherever it is refused.
    static QString tooLargeText(QSize size);
};

} // namespace cardora
