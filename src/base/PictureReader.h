#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include "base/Errors.h"

namespace cardora {

struct PictureHeader;

// Past these a picture is too large to read. They take a 160 megapixel
// panorama, a 12000x10000 progressive photo and a 15360x8640 palette
// screenshot; what one decode costs on top of them is the copy a road asks
// for (at most the preview or the recognition copy), or the whole bitmap for
// a read at full size. Pictures from outside are decoded in the picture
// helper, whose hard limits sit above these: the estimate refuses the common
// hostile header at once, the helper's limits catch what it missed.
struct PictureLimits {
    qint64 pixels = 250'000'000;
    // The decoder's own memory, whatever size is asked of it.
    qint64 decoderBytes = qint64(768) * 1024 * 1024;
    // No encoder writes more; each scan goes over the whole picture again.
    int jpegScans = 300;
    // The 8x8 blocks all scans of a JPEG visit together: a scan for every
    // coefficient of the largest photo, and far fewer than 300 scans of it.
    qint64 jpegBlockVisits = qint64(256) * 1024 * 1024;
    // A drawing's (SVG's) cost is its render, which grows with the size
    // drawn: every road draws it at the largest copy a road asks for (text
    // recognition's) and scales from there, so that its verdict is one on
    // every road, and one too costly for the helper's limits fails them all.
    qint64 drawingCheckPixels = 12'000'000;
    // A format whose reader tells no size (ICNS, MNG) is decoded whole to
    // learn it: only where a hard memory limit holds the decode (the
    // picture helper).
    bool decodeWhenSizeUnknown = true;
};

// Reads pictures of every size a user's camera or browser makes, in the
// process that calls it (the picture helper, for pictures from outside), and
// never more than their header lets it know beforehand: before anything is decoded,
// the header and structure tell the decoder's memory and work (PictureHeader),
// and a picture past the limits is refused without allocating. So a file gets
// one verdict on every road, whatever size each road asks for. Where a
// smaller copy serves (a check, a preview, text recognition) the picture is
// read scaled, which JPEG and non-interlaced PNG do without the full bitmap.
// Every read takes in the whole stream, so a picture cut short is no picture;
// a JPEG must also reach its end marker with data enough for its blocks, as
// Qt fills a cut one with grey. A drawing (SVG, SVGZ) is drawn from its own
// bytes only: what it names outside itself is taken out first
// (SvgOutsideReferences). A photo comes upright: decoded as stored and
// turned by the orientation its header gives (PictureHeader), which its size
// follows too. Holds nothing: any thread may read, and large pictures are
// read on a worker.
class PictureReader {
public:
    // tookTooLong: the picture helper was ended by its processor-time or
    // wall-clock limit; what a picture took, not what it is.
    enum class Verdict { picture, notPicture, tooLarge, tookTooLong };
    struct Result {
        Verdict verdict = Verdict::notPicture;
        QByteArray format; // as Qt names it: "jpeg", "png", "svg"...
        QSize size;        // the picture's own size in pixels
        QImage image;      // the decode at the size asked for; null unless a picture
        // What kept this read from a decode on this system (no system-call
        // filter, root, its user's limit of tasks), in the user's words;
        // empty when the picture itself decided. It is this read's alone.
        QString whyNotRead;
    };
    using Limits = PictureLimits;

    // Qt's allocation limit for the whole process, raised to this once before
    // anything is decoded (QT_IMAGEIO_MAXALLOC, when set, still wins): the
    // pixel limit at 32 bits a pixel, which the estimate refuses earlier.
    static constexpr int allocationLimitMegabytes = 1024;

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
    // What a picture whose read ran past the helper's time is called.
    static QString tookTooLongText();
    // What a read that its user's limit of tasks left no room for is told.
    static QString atTaskLimitText();
    // What a read that its limit of open files left no room for is told.
    static QString atFileLimitText();
};

// A picture not read because of this system, not of the picture: its
// description says why (a read's whyNotRead).
class PictureNotReadHere : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

} // namespace cardora
