#pragma once

#include <QByteArray>
#include <QSize>

namespace cardora {

// What a picture's own header and structure declare, read without decoding
// anything: enough to know the memory and the time a decode will take before
// it starts. A file of a few hundred bytes can declare any size, and the
// decoder's own memory is not the bitmap's: a progressive or multi-scan JPEG
// keeps a coefficient buffer of the whole picture at any output scale, and an
// interlaced PNG, a GIF, a BMP, a WebP and a TIFF are decoded whole.
struct PictureHeader {
    QByteArray format; // as Qt names it: "jpeg", "png", "svg"...; empty when no reader knows it
    QSize size;        // the picture's own size (positive); invalid when unknown
    // The structure cannot hold a whole picture: cut short, rows missing,
    // scan data too short for its blocks, parts out of order.
    bool broken = false;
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

    // Saturated rather than overflowing: any size a header can declare.
    qint64 pixels() const;
    qint64 bitmapBytes() const;

    static PictureHeader read(const QByteArray& data);
};

} // namespace cardora
