#include "base/PictureReader.h"

#include "base/PictureHeader.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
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

PictureReader::Result decode(const QByteArray& data, const std::function<QSize(QSize)>& sizeFor,
                             const PictureReader::Limits& limits)
{
    PictureReader::Result result;
    const PictureHeader header = PictureHeader::read(data);
    result.format = header.format;
    result.size = header.size;
    result.verdict = PictureReader::verdictOf(header, limits);
    if (result.verdict != PictureReader::Verdict::picture)
        return result;
    result.verdict = PictureReader::Verdict::notPicture;
    const QSize wanted = atLeastOnePixel(sizeFor(header.size));
    const bool scaled = wanted != header.size;
    // Read at its own size, a picture that scales while reading needs its
    // whole bitmap besides what the decoder holds.
    if (!scaled && header.scalesWhileReading && header.decoderBytes + header.bitmapBytes() > limits.decoderBytes) {
        result.verdict = PictureReader::Verdict::tooLarge;
        return result;
    }
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, header.format);
    if (scaled)
        reader.setScaledSize(wanted);
    QImage image = reader.read();
    if (image.isNull())
        return result;
    result.image = std::move(image);
    result.verdict = PictureReader::Verdict::picture;
    return result;
}

} // namespace

PictureReader::Verdict PictureReader::verdictOf(const PictureHeader& header, const Limits& limits)
{
    if (header.format.isEmpty() || !header.size.isValid() || header.size.isEmpty())
        return Verdict::notPicture;
    if (header.scans > limits.jpegScans)
        return Verdict::notPicture;
    // What it declares is enough to refuse it, whole or not.
    if (header.pixels() > limits.pixels || header.decoderBytes > limits.decoderBytes
        || header.blockVisits > limits.jpegBlockVisits)
        return Verdict::tooLarge;
    if (header.broken)
        return Verdict::notPicture;
    return Verdict::picture;
}

PictureReader::Result PictureReader::read(const QByteArray& data, QSize bound, const Limits& limits)
{
    return decode(
        data,
        [bound](QSize size) {
            if (!bound.isValid() || (size.width() <= bound.width() && size.height() <= bound.height()))
                return size;
            return size.scaled(bound, Qt::KeepAspectRatio);
        },
        limits);
}

PictureReader::Result PictureReader::readWithin(const QByteArray& data, qint64 pixels, const Limits& limits)
{
    return decode(
        data,
        [pixels](QSize size) {
            const double own = double(size.width()) * double(size.height());
            if (own <= double(pixels))
                return size;
            const double factor = std::sqrt(double(pixels) / own);
            return QSize(int(std::floor(size.width() * factor)), int(std::floor(size.height() * factor)));
        },
        limits);
}

PictureReader::Result PictureReader::check(const QByteArray& data, const Limits& limits)
{
    // libjpeg decodes straight at 1/8; smaller would gain nothing.
    return decode(
        data, [](QSize size) { return QSize((size.width() + 7) / 8, (size.height() + 7) / 8); }, limits);
}

QSize PictureReader::sizeOf(const QByteArray& data)
{
    return PictureHeader::read(data).size;
}

QString PictureReader::tooLargeText(QSize size)
{
    return QStringLiteral("Image too large to read: %1x%2 pixels").arg(size.width()).arg(size.height());
}

} // namespace cardora
