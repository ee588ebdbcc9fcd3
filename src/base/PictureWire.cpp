#include "base/PictureWire.h"

#include <algorithm>
#include <cstring>

namespace cardora {

QStringList PictureRequest::arguments() const
{
    switch (road) {
    case Road::check: return {QStringLiteral("check")};
    case Road::whole: return {QStringLiteral("whole")};
    case Road::fit:
        return {QStringLiteral("fit"), QString::number(bound.width()), QString::number(bound.height())};
    case Road::within: return {QStringLiteral("within"), QString::number(pixels)};
    case Road::encode: return {QStringLiteral("encode"), QString::fromLatin1(encoding)};
    }
    return {};
}

std::optional<PictureRequest> PictureRequest::fromArguments(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return std::nullopt;
    PictureRequest request;
    const QString& road = arguments.first();
    bool ok = arguments.size() == 1;
    if (road == u"check")
        request.road = Road::check;
    else if (road == u"whole")
        request.road = Road::whole;
    else if (road == u"fit" && arguments.size() == 3) {
        bool width = false, height = false;
        request.road = Road::fit;
        request.bound = QSize(arguments[1].toInt(&width), arguments[2].toInt(&height));
        ok = width && height && request.bound.isValid() && !request.bound.isEmpty();
    } else if (road == u"within" && arguments.size() == 2) {
        request.road = Road::within;
        request.pixels = arguments[1].toLongLong(&ok);
        ok = ok && request.pixels > 0;
    } else if (road == u"encode" && arguments.size() == 2) {
        request.road = Road::encode;
        request.encoding = arguments[1].toLatin1();
        ok = !request.encoding.isEmpty() && request.encoding.size() < 16;
    } else
        ok = false;
    if (!ok)
        return std::nullopt;
    return request;
}

PictureAnswerHead PictureAnswerHead::of(const PictureReader::Result& result)
{
    PictureAnswerHead head;
    head.verdict = qint32(result.verdict);
    std::memcpy(head.format, result.format.constData(), size_t(std::min<qsizetype>(result.format.size(), 15)));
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
    switch (verdict) {
    case qint32(PictureReader::Verdict::picture): result.verdict = PictureReader::Verdict::picture; break;
    case qint32(PictureReader::Verdict::tooLarge): result.verdict = PictureReader::Verdict::tooLarge; break;
    default: result.verdict = PictureReader::Verdict::notPicture; break;
    }
    result.format = QByteArray(format, qsizetype(strnlen(format, sizeof format)));
    result.size = QSize(width, height);
    return result;
}

qint64 PictureAnswerHead::bodyBytes() const
{
    if (copyHeight <= 0 || rowBytes <= 0)
        return 0;
    return qint64(copyHeight) * rowBytes;
}

QImage travellingCopy(QImage image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB:
    case QImage::Format_Indexed8:
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    default:
        return image;
    }
}

} // namespace cardora
