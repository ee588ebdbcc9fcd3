#include "base/PictureReader.h"

#include "base/PictureHeader.h"
#include "base/PictureOrientation.h"
#include "base/PictureWire.h"
#include "base/SvgOutsideReferences.h"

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

// The PNG without its text chunks: Qt inflates every one of them (up to
// 8 MB each) and joins them, even to tell the size, and nothing here reads
// a picture's text. Chunks stand alone, each with its own length and check,
// so the rest is the same picture. Anything that does not walk as chunks
// is left to the decoder to refuse.
QByteArray withoutPngText(const QByteArray& data)
{
    constexpr qsizetype signature = 8;
    QByteArray kept;
    qsizetype at = signature, copiedUpTo = 0;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    while (at <= data.size() - 12) {
        const quint32 length = (quint32(bytes[at]) << 24) | (quint32(bytes[at + 1]) << 16)
                             | (quint32(bytes[at + 2]) << 8) | bytes[at + 3];
        if (length > quint32(data.size() - at - 12))
            break;
        const QByteArrayView type(data.constData() + at + 4, 4);
        const qsizetype next = at + 12 + qsizetype(length);
        if (type == "tEXt" || type == "zTXt" || type == "iTXt") {
            kept.append(data.constData() + copiedUpTo, at - copiedUpTo);
            copiedUpTo = next;
        }
        if (type == "IEND")
            break;
        at = next;
    }
    if (copiedUpTo == 0)
        return data;
    kept.append(data.constData() + copiedUpTo, data.size() - copiedUpTo);
    return kept;
}

QSize within(QSize size, qint64 pixels)
{
    const double own = double(size.width()) * double(size.height());
    if (own <= double(pixels))
        return size;
    const double factor = std::sqrt(double(pixels) / own);
    return QSize(int(std::floor(size.width() * factor)), int(std::floor(size.height() * factor)));
}

QSize largestDrawing(QSize own, QSize wanted, const PictureReader::Limits& limits)
{
    const QSize largest = atLeastOnePixel(within(own, limits.drawingCheckPixels));
    return qint64(wanted.width()) * wanted.height() >= qint64(largest.width()) * largest.height() ? wanted : largest;
}

PictureReader::Result decodeToLearnSize(const QByteArray& data, const PictureHeader& header,
                                        const std::function<QSize(QSize)>& sizeFor, const PictureReader::Limits& limits)
{
    PictureReader::Result result;
    result.format = header.format;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, header.format);
    reader.setAutoTransform(false);
    QImage image = PictureOrientation::upright(reader.read(), header.transformation);
    if (image.isNull())
        return result;
    result.size = image.size();
    if (qint64(image.width()) * image.height() > limits.pixels) {
        result.verdict = PictureReader::Verdict::tooLarge;
        return result;
    }
    const QSize wanted = atLeastOnePixel(sizeFor(image.size()));
    if (wanted != image.size())
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.image = std::move(image);
    result.verdict = PictureReader::Verdict::picture;
    return result;
}

PictureReader::Result decodeBytes(const QByteArray& data, const std::function<QSize(QSize)>& sizeFor,
                                  const PictureReader::Limits& limits)
{
    PictureReader::Result result;
    const PictureHeader header = PictureHeader::readWithDecoder(data);
    if (!header.walked && !header.format.isEmpty() && !header.size.isValid() && limits.decodeWhenSizeUnknown)
        return decodeToLearnSize(data, header, sizeFor, limits);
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
    buffer.setData(header.format == "png" ? withoutPngText(data) : data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, header.format);
    // The format is known: only its own plugin is loaded, not every one.
    reader.setAutoDetectImageFormat(false);
    // Asked even at its own size: a reader that gives another size than its
    // header said (an ICO entry larger than its directory entry) is scaled
    // to the size asked, never handed on larger.
    // A drawing is drawn at the largest size a road asks for, whatever this
    // road's, and scaled from there: its cost, and so its verdict, is the
    // same on every road.
    const QSize drawn = header.format.startsWith("svg") ? largestDrawing(header.size, wanted, limits) : wanted;
    // Decoded as stored, at the stored size of the copy asked for, then
    // made upright by the header's orientation: the decoder's own reading
    // of it, which may differ, never decides.
    reader.setAutoTransform(false);
    const QSize stored = header.turned() ? drawn.transposed() : drawn;
    reader.setScaledSize(stored);
    QImage image = reader.read();
    if (image.isNull() || image.size() != stored)
        return result;
    image = PictureOrientation::upright(std::move(image), header.transformation);
    if (drawn != wanted)
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.image = std::move(image);
    result.verdict = PictureReader::Verdict::picture;
    return result;
}

// A drawing is drawn from its own bytes only: what it names outside itself
// is taken out before even its size is asked, since Qt's reader loads it
// while it parses. An SVGZ is inflated here, within the input cap.
PictureReader::Result decode(const QByteArray& data, const std::function<QSize(QSize)>& sizeFor,
                             const PictureReader::Limits& limits)
{
    const QByteArray format = PictureHeader::read(data).format;
    if (!format.startsWith("svg"))
        return decodeBytes(data, sizeFor, limits);
    const std::optional<QByteArray> drawing = SvgOutsideReferences::removed(data, pictureHelperLargestInput);
    PictureReader::Result result;
    if (drawing)
        result = decodeBytes(*drawing, sizeFor, limits);
    result.format = format;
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
    if (header.pixels() > limits.pixels || header.framePixels > limits.pixels
        || header.decoderBytes > limits.decoderBytes || header.blockVisits > limits.jpegBlockVisits)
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
        [pixels](QSize size) { return within(size, pixels); },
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

QString PictureReader::tookTooLongText()
{
    return QStringLiteral("Image took too long to read");
}

QString PictureReader::atTaskLimitText()
{
    return QStringLiteral("This system is at its limit of processes, so the picture could not be opened. Close some "
                          "programs and try again.");
}

QString PictureReader::atFileLimitText()
{
    return QStringLiteral("Cardora has too many open files, so the picture could not be opened. Close some of its "
                          "windows, or raise its limit of open files, and try again.");
}

} // namespace cardora
