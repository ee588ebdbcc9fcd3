#include "base/PictureReader.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace cardora {

namespace {

// Qt's limit holds for every decode of the process. It is raised here,
// while the program loads, so before any thread decodes a picture.
[[maybe_unused]] const int raisedLimit = [] {
    QImageReader::setAllocationLimit(PictureReader::allocationLimitMegabytes);
    return PictureReader::allocationLimitMegabytes;
}();

QSize atLeastOnePixel(QSize size)
{
    return QSize(std::max(1, size.width()), std::max(1, size.height()));
}

PictureReader::Result decode(const QByteArray& data, const std::function<QSize(QSize)>& sizeFor)
{
    PictureReader::Result result;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    result.format = reader.format().toLower();
    if (result.format.isEmpty())
        return result;
    // Qt decodes a cut JPEG without complaint: its structure is looked at
    // first, which also spares decoding it.
    if ((result.format == "jpeg" || result.format == "jpg") && !PictureReader::jpegReachesItsEnd(data))
        return result;
    result.size = reader.size();
    const QSize wanted = result.size.isEmpty() ? QSize() : atLeastOnePixel(sizeFor(result.size));
    const bool scaled = wanted.isValid() && wanted != result.size;
    if (scaled)
        reader.setScaledSize(wanted);
    // The full bitmap is built when the picture is read at its own size, or
    // when its format cannot scale while reading (Qt then scales it after).
    const bool whole = !scaled || !reader.supportsOption(QImageIOHandler::ScaledSize);
    if (whole && result.size.isValid() && PictureReader::overLimit(result.size, reader.imageFormat())) {
        result.verdict = PictureReader::Verdict::tooLarge;
        return result;
    }
    QImage image = reader.read();
    if (image.isNull())
        return result;
    if (!result.size.isValid())
        result.size = image.size();
    result.image = std::move(image);
    result.verdict = PictureReader::Verdict::picture;
    return result;
}

} // namespace

PictureReader::Result PictureReader::read(const QByteArray& data, QSize bound)
{
    return decode(data, [bound](QSize size) {
        if (!bound.isValid() || (size.width() <= bound.width() && size.height() <= bound.height()))
            return size;
        return size.scaled(bound, Qt::KeepAspectRatio);
    });
}

PictureReader::Result PictureReader::readWithin(const QByteArray& data, qint64 pixels)
{
    return decode(data, [pixels](QSize size) {
        const double own = double(size.width()) * double(size.height());
        if (own <= double(pixels))
            return size;
        const double factor = std::sqrt(double(pixels) / own);
        return QSize(int(std::floor(size.width() * factor)), int(std::floor(size.height() * factor)));
    });
}

PictureReader::Result PictureReader::check(const QByteArray& data)
{
    // libjpeg decodes straight at 1/8; smaller would gain nothing.
    return decode(data, [](QSize size) { return QSize((size.width() + 7) / 8, (size.height() + 7) / 8); });
}

QSize PictureReader::sizeOf(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

QString PictureReader::tooLargeText(QSize size)
{
    return QStringLiteral("Image too large to read: %1x%2 pixels").arg(size.width()).arg(size.height());
}

bool PictureReader::overLimit(QSize size, QImage::Format format)
{
    const int limit = QImageReader::allocationLimit();
    if (limit <= 0)
        return false;
    // A format that does not say what it decodes to counts as 32 bits a pixel.
    const int bits =
        format == QImage::Format_Invalid ? 32 : std::max(1, int(QImage::toPixelFormat(format).bitsPerPixel()));
    const qint64 rowBytes = (qint64(size.width()) * bits + 31) / 32 * 4;
    return rowBytes * size.height() > qint64(limit) * 1024 * 1024;
}

bool PictureReader::jpegReachesItsEnd(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    const qsizetype size = data.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    qsizetype at = 2;
    while (at < size) {
        // Markers may be padded with any number of 0xFF; stray bytes between
        // segments are skipped, as decoders do.
        if (bytes[at] != 0xFF) {
            ++at;
            continue;
        }
        while (at < size && bytes[at] == 0xFF)
            ++at;
        if (at >= size)
            return false;
        const uchar marker = bytes[at++];
        if (marker == 0xD9)
            return true;
        // Markers without a segment.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (at + 2 > size)
            return false;
        const qsizetype length = (qsizetype(bytes[at]) << 8) | bytes[at + 1];
        if (length < 2)
            return false;
        at += length;
        if (at > size)
            return false;
        if (marker != 0xDA)
            continue;
        // A scan's coded data runs to the next marker: 0xFF followed by
        // neither a stuffed zero nor a restart marker.
        while (true) {
            const void* found = std::memchr(bytes + at, 0xFF, size_t(size - at));
            if (!found)
                return false;
            at = static_cast<const uchar*>(found) - bytes;
            if (at + 1 >= size)
                return false;
            const uchar next = bytes[at + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                at += 2;
                continue;
            }
            if (next == 0xFF) {
                ++at;
                continue;
            }
            break;
        }
    }
    return false;
}

} // namespace cardora
