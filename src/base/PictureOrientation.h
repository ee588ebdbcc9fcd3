#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QImageIOHandler>

#include <optional>

namespace cardora {

// How a picture's rows are stored against how it is shown: a camera writes
// the sensor's rows and says in its Exif (a TIFF in its tag) how it was held.
// Cardora reads that itself and turns the pixels itself, so that the size it
// reports and the pixels it hands on never come from two readers.
class PictureOrientation {
public:
    using Transformations = QImageIOHandler::Transformations;

    // An Exif orientation, 1 to 8, as the mirrors and turns that make the
    // stored rows upright; any other value leaves them as stored.
    static Transformations fromExif(int value);
    // The orientation one JPEG APP1 segment (its bytes after the length)
    // gives, read as a browser engine reads it for a card: "Exif\0" and a
    // fill byte, a TIFF header "II" or "MM" with 42, then the first
    // directory only, whose first entry of tag 0x0112, type SHORT and count
    // 1 decides, whatever its value. Nothing when the segment is no such
    // Exif or its first directory holds no such entry: the next one counts.
    static std::optional<int> exifValue(QByteArrayView segment);
    // Whether it turns the picture a quarter: its upright size is then the
    // stored one transposed.
    static bool turnsAQuarter(Transformations transformation);
    // The stored rows, made upright.
    static QImage upright(QImage stored, Transformations transformation);
};

} // namespace cardora
