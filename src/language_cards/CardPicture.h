#pragma once

#include "base/PictureReader.h"
#include "base/PictureWire.h"

#include <QByteArray>

namespace cardora {

// A picture as a card stores it. A card viewer built on a browser engine
// draws JPEG, PNG, GIF, WebP, BMP and ICO by their bytes, whatever the
// file's name; it draws no TIFF (nor TGA, PPM, XBM and the others), and no
// drawing served under a picture's name. Those are stored as a PNG the
// picture helper writes, upright; the others keep their own bytes.
class CardPicture {
public:
    // A picture written for a card has at most this many pixels: a drawing
    // is drawn within them, a larger picture scaled down. Text recognition
    // reads as many, so a diagram's masks fit the picture stored.
    static constexpr qint64 writtenPixels = 12'000'000;
    // The most such a PNG may hold.
    static constexpr qint64 writtenLargestBytes = largestEncodingBytes(writtenPixels);

    // A picture of a kind a card cannot show as it is, to be written as
    // PNG; from the header alone. Bytes of no kind a reader knows are left
    // to the read that refuses them.
    static bool needsWriting(const QByteArray& data);

    // The picture written as PNG: its verdict and own size in `read`, the
    // PNG's bytes when it is a picture. Blocking: on a worker.
    static QByteArray writtenAsPng(const QByteArray& data, PictureReader::Result* read = nullptr);
};

} // namespace cardora
