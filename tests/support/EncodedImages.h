#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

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

} // namespace cardora::test
