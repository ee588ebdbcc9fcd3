#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

namespace cardora::test {

// The image as a file of that format would hold it (quality as QImage::save).
inline QByteArray encoded(const QImage& image, const char* format = "PNG", int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

inline QByteArray blankPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return encoded(image);
}

// A picture the size of a user's photo, made at run time: past the 128 MB
// bitmap Qt decodes whole (about 33 megapixels). Flat colour with a few
// shapes, so the file stays small.
inline QByteArray largePicture(const char* format = "JPEG", QSize size = QSize(8000, 6000))
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(QColor(0x3A, 0x7C, 0xB8));
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(size.width() / 8, size.height() / 8), size / 3), QColor(0xE8, 0xD0, 0x60));
    painter.setBrush(QColor(0x30, 0x30, 0x30));
    painter.drawEllipse(QRect(QPoint(size.width() / 2, size.height() / 2), size / 4));
    painter.end();
    return encoded(image, format);
}

// Noise, so that the file is about as large as the picture.
inline QImage noise(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    quint32 seed = 1;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (seed >> 8);
        }
    }
    return image;
}

inline QByteArray progressiveJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.write(image);
    return bytes;
}

// A JPEG carrying a small JPEG of its own, as cameras store a thumbnail
// (in an APP1 segment, the thumbnail's end marker with it).
inline QByteArray jpegWithThumbnail(const QImage& image)
{
    const QByteArray thumbnail = encoded(image.scaled(64, 48), "JPEG");
    const QByteArray payload = QByteArray("Exif\0\0", 6) + thumbnail;
    const int length = int(payload.size()) + 2;
    QByteArray jpeg = encoded(image, "JPEG");
    jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload);
    return jpeg;
}

// A JPEG of the rows as stored, with a camera's Exif orientation (1 to 8)
// in its first directory.
inline QByteArray jpegWithOrientation(const QImage& stored, int orientation, bool bigEndian = false)
{
    QByteArray tiff = bigEndian ? QByteArray("MM\0*", 4) : QByteArray("II*\0", 4);
    const auto put = [&tiff, bigEndian](quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            tiff.append(char((value >> shift) & 0xFF));
        }
    };
    put(8, 4);           // the first directory, right after this header
    put(1, 2);           // one entry:
    put(0x0112, 2);      // orientation,
    put(3, 2);           // a short,
    put(1, 4);           // one of them,
    put(orientation, 2); // in the value's first bytes
    put(0, 2);
    put(0, 4);           // no next directory
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    QByteArray jpeg = encoded(stored, "JPEG", 95);
    jpeg.insert(2, QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload);
    return jpeg;
}

// Only the header of a picture past any bitmap Cardora decodes whole: a
// reader decides from it before reading on.
inline QByteArray pastTheBoundHeader()
{
    return QByteArray("P6\n20000 20000\n255\n");
}

// Dark above, light below: which way up a picture came out shows, even in
// formats of one bit a pixel.
inline QImage darkAboveLight(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(QRect(0, 0, size.width(), size.height() / 2), Qt::black);
    return image;
}

// The same as a drawing (SVG) of that size.
inline QByteArray darkAboveLightDrawing(QSize size)
{
    return QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='%1' height='%2'>"
                          "<rect width='%1' height='%2' fill='white'/><rect width='%1' height='%3' fill='black'/></svg>")
        .arg(size.width())
        .arg(size.height())
        .arg(size.height() / 2)
        .toUtf8();
}

// A scanner's TIFF of it, its rows stored a quarter turn back and its tag
// turning them upright.
inline QByteArray darkAboveLightTurnedTiff(QSize upright)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    writer.setTransformation(QImageIOHandler::TransformationRotate90);
    writer.write(darkAboveLight(upright).transformed(QTransform().rotate(-90)));
    return bytes;
}

} // namespace cardora::test
