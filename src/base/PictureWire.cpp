/*
 * Turns a picture request into helper arguments and back, and packs a reading result into a fixed
 * head that is judged before any body bytes are taken in. One side calls arguments() and the other
 * fromArguments(), so the two must agree on words and order. The answering side fills a head with
 * of(); the asking side runs misfitFor() against the same request and then result(). largestCopy()
 * repeats the reader's sizing, so a change of rounding in one must be made in the other. The
 * wall's report is written and parsed the same way, by the position of its words.
 */
#include "base/PictureWire.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace cardora {

namespace {

// Scaling a long thin picture can round a side to nothing: 10000x1 fitted into 100x100 comes out
// as 100x0, and is raised here to 100x1.
QSize atLeastOnePixel(QSize size)
{
    return QSize(std::max(size.width(), 1), std::max(size.height(), 1));
}

// The copy a road makes of a picture of this size, as PictureReader
// sizes it.
QSize largestCopy(const PictureRequest& request, QSize own)
{
    // A capped encode is sized like a within request. The changed road in the copied request ends
    // the recursion after one step.
    if (request.road == PictureRequest::Road::encode && request.pixels > 0) {
        PictureRequest within = request;
        within.road = PictureRequest::Road::within;
        return largestCopy(within, own);
    }
    switch (request.road) {
    // One pixel for each started block of eight: a width of 1001 gives 126.
    case PictureRequest::Road::check: return QSize((own.width() + 7) / 8, (own.height() + 7) / 8);
    case PictureRequest::Road::fit:
        if (own.width() <= request.bound.width() && own.height() <= request.bound.height())
            return own;
        return atLeastOnePixel(own.scaled(request.bound, Qt::KeepAspectRatio));
    case PictureRequest::Road::within: {
        // Multiplied as doubles, since two int sides can overflow an int product.
        const double pixels = double(own.width()) * double(own.height());
        if (pixels <= double(request.pixels))
            return own;
        const double factor = std::sqrt(double(request.pixels) / pixels);
        // Both sides shrink by the root of the pixel ratio: 4000x3000 under 3000000 pixels has a
        // factor of 0.5 and gives 2000x1500. Rounding down keeps the product within the limit,
        // except where a side is raised to one pixel.
        return atLeastOnePixel(QSize(int(std::floor(own.width() * factor)), int(std::floor(own.height() * factor))));
    }
    case PictureRequest::Road::whole:
    case PictureRequest::Road::encode: return own;
    }
    return {};
}

// A format the helper sends: no colour table, at most 8 bytes a pixel.
bool travels(qint32 format)
{
    // The range test comes first because the number may be straight from a received head: only a
    // real format may be cast and passed to toPixelFormat. The lower bound also shuts out the
    // invalid and one-bit formats.
    return format > QImage::Format_Indexed8 && format < QImage::NImageFormats
        && QImage::toPixelFormat(QImage::Format(format)).bitsPerPixel() <= 64;
}

} // namespace

QStringList PictureRequest::arguments() const
{
    switch (road) {
    case Road::check: return {QStringLiteral("check")};
    case Road::whole: return {QStringLiteral("whole")};
    case Road::fit:
        return {QStringLiteral("fit"), QString::number(bound.width()), QString::number(bound.height())};
    case Road::within: return {QStringLiteral("within"), QString::number(pixels)};
    case Road::encode:
        // A cap of zero is left out, not sent as "0": fromArguments() refuses a third word that is
        // not positive.
        if (pixels > 0)
            return {QStringLiteral("encode"), QString::fromLatin1(encoding), QString::number(pixels)};
        return {QStringLiteral("encode"), QString::fromLatin1(encoding)};
    }
    return {};
}

std::optional<PictureRequest> PictureRequest::fromArguments(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return std::nullopt;
    PictureRequest request;
    const QString& road = arguments.first();
    // Holds for the roads that take no values, so "check 5" is refused. Roads with values
    // overwrite it, and a lone "fit" falls through to the last else.
    bool ok = arguments.size() == 1;
    if (road == u"check")
        request.road = Road::check;
    else if (road == u"whole")
        request.road = Road::whole;
    else if (road == u"fit" && arguments.size() == 3) {
        bool width = false, height = false;
        request.road = Road::fit;
        request.bound = QSize(arguments[1].toInt(&width), arguments[2].toInt(&height));
        // isValid() lets zero through and isEmpty() does not: both sides must be at least 1.
        ok = width && height && request.bound.isValid() && !request.bound.isEmpty();
    } else if (road == u"within" && arguments.size() == 2) {
        request.road = Road::within;
        request.pixels = arguments[1].toLongLong(&ok);
        ok = ok && request.pixels > 0;
    } else if (road == u"encode" && (arguments.size() == 2 || arguments.size() == 3)) {
        request.road = Road::encode;
        request.encoding = arguments[1].toLatin1();
        // One to fifteen characters, the same length a head's format field holds with its closing
        // zero.
        ok = !request.encoding.isEmpty() && request.encoding.size() < 16;
        if (ok && arguments.size() == 3) {
            request.pixels = arguments[2].toLongLong(&ok);
            ok = ok && request.pixels > 0;
        }
    } else
        ok = false;
    if (!ok)
        return std::nullopt;
    return request;
}

// A null image leaves the copy fields at zero, which misfitFor() takes as an answer without a
// copy. An encoding's length is not filled in here.
PictureAnswerHead PictureAnswerHead::of(const PictureReader::Result& result)
{
    PictureAnswerHead head;
    head.verdict = qint32(result.verdict);
    // At most 15 bytes are copied, so the zero-initialised last byte still ends the name.
    std::memcpy(head.format, result.format.constData(), size_t(std::min<qsizetype>(result.format.size(), 15)));
    // An unknown size travels as -1x-1, which result() turns back into an invalid QSize.
    head.width = result.size.isValid() ? result.size.width() : -1;
    head.height = result.size.isValid() ? result.size.height() : -1;
    if (!result.image.isNull()) {
        head.copyWidth = result.image.width();
        head.copyHeight = result.image.height();
        head.copyFormat = qint32(result.image.format());
        head.rowBytes = result.image.bytesPerLine();
    }
    return head;
}

PictureReader::Result PictureAnswerHead::result() const
{
    PictureReader::Result result;
    // A number outside the enum is never cast to it: it reads as no picture.
    switch (verdict) {
    case qint32(PictureReader::Verdict::picture): result.verdict = PictureReader::Verdict::picture; break;
    case qint32(PictureReader::Verdict::tooLarge): result.verdict = PictureReader::Verdict::tooLarge; break;
    default: result.verdict = PictureReader::Verdict::notPicture; break;
    }
    // The search for the closing zero is bounded, as a received head may fill all 16 bytes.
    result.format = QByteArray(format, qsizetype(strnlen(format, sizeof format)));
    result.size = QSize(width, height);
    return result;
}

qint64 PictureAnswerHead::bodyBytes() const
{
    // Also keeps the division below from a zero or negative height; misfitFor() calls this before
    // it has checked the copy's fields.
    if (copyHeight <= 0 || rowBytes <= 0)
        return 0;
    // A lying head's product may pass what a qint64 holds: past that it
    // is as much as no caller keeps.
    if (rowBytes > std::numeric_limits<qint64>::max() / copyHeight)
        return std::numeric_limits<qint64>::max();
    return qint64(copyHeight) * rowBytes;
}

// The order of the tests matters: the picture's own size is proved positive and within the limit
// before largestCopy() works from it, and the copy's format is proved real before its pixel depth
// is looked up.
QString PictureAnswerHead::misfitFor(const PictureRequest& request, const PictureAnswerBound& bound) const
{
    if (mark != magic)
        return QStringLiteral("no answer head");
    if (verdict < qint32(PictureReader::Verdict::picture) || verdict > qint32(PictureReader::Verdict::tooLarge))
        return QStringLiteral("verdict %1").arg(verdict);
    for (const char c : format) {
        if (c == 0)
            break;
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return QStringLiteral("a format name that is none");
    }
    const bool picture = verdict == qint32(PictureReader::Verdict::picture);
    const QSize own(width, height);
    // Widened before multiplying, so that two large sides cannot wrap round to a small product.
    if (picture && (own.isEmpty() || qint64(width) * height > PictureLimits().pixels))
        return QStringLiteral("a picture of %1x%2").arg(width).arg(height);
    if (width < -1 || height < -1)
        return QStringLiteral("a size of %1x%2").arg(width).arg(height);
    // Skipped when the caller could not learn the size from the header.
    if (picture && bound.size.isValid() && own != bound.size)
        return QStringLiteral("a picture of %1x%2 where the header says %3x%4")
            .arg(width)
            .arg(height)
            .arg(bound.size.width())
            .arg(bound.size.height());
    if (bodyBytes() > bound.bodyBytes)
        return QStringLiteral("%1 bytes, more than the caller keeps").arg(bodyBytes());
    if (request.road == PictureRequest::Road::encode) {
        // Either no row and no bytes, or one row with some: one row of 5000 bytes passes, one row
        // of 0 does not.
        if (copyWidth != 0 || copyFormat != 0 || copyHeight < 0 || copyHeight > 1 || rowBytes < 0
            || (copyHeight == 0) != (rowBytes == 0))
            return QStringLiteral("an encoding laid out as none");
        // Without a picture the allowance is zero, so just an empty body passes. For 4000x3000
        // capped at 3000000 pixels it is 2000x1500 at 8 bytes, plus 1048576: 25048576 bytes.
        const QSize written = picture ? largestCopy(request, own) : QSize();
        const qint64 largest = picture ? largestEncodingBytes(qint64(written.width()) * written.height()) : 0;
        if (rowBytes > largest)
            return QStringLiteral("%1 encoded bytes for a picture of %2x%3").arg(rowBytes).arg(width).arg(height);
        return {};
    }
    // All zero means no copy came, which is accepted with any of the verdicts.
    if (copyWidth == 0 && copyHeight == 0 && copyFormat == 0 && rowBytes == 0)
        return {};
    if (!picture)
        return QStringLiteral("a copy of no picture");
    if (!travels(copyFormat))
        return QStringLiteral("a copy in format %1").arg(copyFormat);
    // An upper limit, not an exact match: a smaller copy is accepted too.
    const QSize largest = largestCopy(request, own);
    if (copyWidth <= 0 || copyHeight <= 0 || copyWidth > largest.width() || copyHeight > largest.height())
        return QStringLiteral("a copy of %1x%2 where %3x%4 was asked")
            .arg(copyWidth)
            .arg(copyHeight)
            .arg(largest.width())
            .arg(largest.height());
    // As QImage lays its rows: 32-bit aligned.
    const qint64 bits = qint64(copyWidth) * QImage::toPixelFormat(QImage::Format(copyFormat)).bitsPerPixel();
    // Rounds bits up to whole 32-bit words, then to bytes: 5 pixels of 24 bits are 120 bits, 4
    // words, 16 bytes. Any other length would not match the rows of the image they are read into.
    if (rowBytes != ((bits + 31) >> 5) << 2)
        return QStringLiteral("rows of %1 bytes for a copy %2 wide").arg(rowBytes).arg(copyWidth);
    return {};
}

// Formats that travels() accepts come back unconverted. A null image has an invalid format,
// reaches the conversion and stays null.
QImage travellingCopy(QImage image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        // Alpha is kept when the colour table has a transparent entry, which would otherwise be
        // lost with the table.
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    default:
        // Floating-point pixels of 16 bytes travel as 16 bits a channel.
        if (!travels(image.format()))
            return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA64 : QImage::Format_RGBX64);
        return image;
    }
}

// Gives the line without a line break. With no namespace made it still ends in "namespaces", the
// word fromText() finds its place by.
QByteArray PictureHelperWall::line() const
{
    QByteArray namespaces;
    if (userNamespace)
        namespaces += " user";
    if (networkNamespace)
        namespaces += " net";
    if (ipcNamespace)
        namespaces += " ipc";
    return QByteArray(linePrefix) + " filter " + (filter ? "on" : "off") + " landlock " + QByteArray::number(landlock)
         + (stillRoot ? " root" : "") + " namespaces" + namespaces;
}

std::optional<PictureHelperWall> PictureHelperWall::fromText(const QByteArray& text)
{
    const qsizetype at = text.indexOf(linePrefix);
    // The prefix counts only at the start of the text or of a line, not inside another message.
    if (at < 0 || (at > 0 && text.at(at - 1) != '\n'))
        return std::nullopt;
    const QList<QByteArray> words = text.mid(at, text.indexOf('\n', at) - at).split(' ');
    const qsizetype namespaces = words.indexOf("namespaces");
    // "namespaces" is word 5, or word 6 when "root" stands before it. The count is tested first,
    // so the fixed positions can be read.
    if (words.size() < 6 || words.at(1) != "filter" || words.at(3) != "landlock" || namespaces < 5
        || namespaces > 6 || (namespaces == 6 && words.at(5) != "root"))
        return std::nullopt;
    PictureHelperWall wall;
    wall.filter = words.at(2) == "on";
    // A word that is no number gives 0, which reads as no Landlock.
    wall.landlock = words.at(4).toInt();
    wall.stillRoot = namespaces == 6;
    // Looked up by name, so their order is free and unknown words are passed over.
    const QList<QByteArray> made = words.mid(namespaces + 1);
    wall.userNamespace = made.contains("user");
    wall.networkNamespace = made.contains("net");
    wall.ipcNamespace = made.contains("ipc");
    return wall;
}

// stillRoot is not among the parts listed: a caller that cares must look at it separately.
QStringList PictureHelperWall::missing() const
{
    QStringList parts;
    if (!filter)
        parts << QStringLiteral("the system-call filter");
    if (landlock == 0)
        parts << QStringLiteral("Landlock");
    if (!userNamespace)
        parts << QStringLiteral("the user namespace");
    if (!networkNamespace)
        parts << QStringLiteral("the network namespace");
    if (!ipcNamespace)
        parts << QStringLiteral("the IPC namespace");
    return parts;
}

} // namespace cardora
