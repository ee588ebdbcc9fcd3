#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>

namespace cardora {

// What a picture's own header and structure declare, read without decoding
// anything: enough to know the memory and the time a decode will take before
// it starts. A file of a few hundred bytes can declare any size, and the
// decoder's own memory is not the bitmap's: a progressive or multi-scan JPEG
// keeps a coefficient buffer of the whole picture at any output scale; an
// interlaced, palette, grey or 16-bit PNG, a GIF, a BMP, a WebP, an ICO and a
// TIFF are decoded whole, and a smaller copy of those is scaled from a 32-bit
// copy of the whole bitmap.
struct PictureHeader {
    QByteArray format; // as Qt names it: "jpeg", "png", "svg"...; empty when no reader knows it
    QSize size;        // the picture's own size (positive); invalid when unknown
    // Our own walk read it (JPEG, PNG, GIF, BMP, WebP, ICO). Of other
    // formats only the decoder knows the size, and asking it can cost as
    // much as the decode (an SVG is parsed whole): readWithDecoder asks it.
    bool walked = false;
    // The structure cannot hold a whole picture: cut short, rows missing,
    // scan data too short for its blocks, parts out of order.
    bool broken = false;
    // What makes its stored rows upright (a camera's Exif, a TIFF's tag):
    // the one reading of it that both the size and the pixels follow.
    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
    // The decoder gives a smaller copy without building the full bitmap.
    bool scalesWhileReading = false;
    // What the decoder holds whatever size is asked of it (a JPEG's
    // coefficient buffer, the whole bitmap of a format decoded whole).
    qint64 decoderBytes = 0;
    // Bytes a pixel of the full bitmap takes as Qt builds it.
    int bitmapBytesPerPixel = 4;
    // JPEG: its scans, and the 8x8 blocks they visit together (each scan
    // goes over every block of its components).
    int scans = 0;
    qint64 blockVisits = 0;
    // GIF: the pixels of the first frame, which the decoder goes over
    // whatever the screen it is drawn on.
    qint64 framePixels = 0;

    // Its orientation turns it a quarter: size is then the upright size,
    // the stored rows are the other way.
    bool turned() const;

    // Saturated rather than overflowing: any size a header can declare.
    qint64 pixels() const;
    qint64 bitmapBytes() const;

    // Our own walk of the bytes and Qt's sniff of the format; nothing is
    // inflated, parsed whole or decoded. Safe on any thread, in any process.
    static PictureHeader read(const QByteArray& data);
    // The same, and for a format we do not walk, what its decoder says of
    // it: only where a decode may cost anything (the picture helper).
    static PictureHeader readWithDecoder(const QByteArray& data);
};

} // namespace cardora
