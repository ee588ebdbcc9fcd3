#include "platform/Pasteboard.h"

#include "base/PictureHeader.h"

#include <QMimeData>

#include <limits>

namespace cardora {

namespace {
const QString qtImageFormat = QStringLiteral("application/x-qt-image");
const QString plainText = QStringLiteral("text/plain");

// Contents put back with a picture: they remember what went in, so that a
// read of our own gives it back as it was, whatever types were written from
// the picture since and added (QMimeData::setData) once in hand.
class PictureMimeData final : public QMimeData {
public:
    explicit PictureMimeData(PasteboardContents contents)
        : m_contents(std::move(contents))
    {
        for (const auto& [format, bytes] : m_contents.formats)
            setData(format, bytes);
    }
    const PasteboardContents& contents() const { return m_contents; }

private:
    PasteboardContents m_contents;
};
} // namespace

Pasteboard::~Pasteboard() = default;

std::optional<QString> PasteboardContents::text() const
{
    for (const auto& [format, bytes] : formats)
        if (format == plainText)
            return QString::fromUtf8(bytes);
    return std::nullopt;
}

PasteboardContents PasteboardContents::fromMimeData(const QMimeData* data, bool ours)
{
    PasteboardContents contents;
    if (!data)
        return contents;
    if (const auto* putBack = dynamic_cast<const PictureMimeData*>(data))
        return putBack->contents();
    if (ours && data->hasImage())
        contents.image = qvariant_cast<QImage>(data->imageData());
    for (const QString& format : data->formats()) {
        // Selection targets such as TARGETS or TIMESTAMP are not MIME types;
        // image encodings come back from the image itself.
        if (!format.contains(u'/') || format == qtImageFormat)
            continue;
        if (!contents.image.isNull() && format.startsWith(QLatin1String("image/")))
            continue;
        if (format == plainText) {
            contents.formats.append({format, data->text().toUtf8()});
            continue;
        }
        contents.formats.append({format, data->data(format)});
    }
    return contents;
}

QMimeData* PasteboardContents::toMimeData() const
{
    if (!otherPictureTypes.isEmpty())
        return new PictureMimeData(*this);
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : formats)
        data->setData(format, bytes);
    if (!image.isNull())
        data->setImageData(image);
    return data;
}

qint64 PasteboardContents::byteCount() const
{
    qint64 total = 0;
    for (const auto& [format, bytes] : formats)
        total += bytes.size();
    return total;
}

qint64 PasteboardContents::writtenBytesBound(const QByteArray& picture, const QString& type)
{
    const PictureHeader header = PictureHeader::read(picture);
    if (!header.size.isValid())
        return 0;
    // A JPEG keeps under two bytes a pixel at the writer's usual quality;
    // BMP, PNG and the others at most the 32-bit pixel, with room for their
    // headers and, for PNG, its blocks that do not compress.
    const qint64 perPixel = type == QLatin1String("image/jpeg") ? 2 : 4;
    const qint64 pixels = header.pixels();
    if (pixels > std::numeric_limits<qint64>::max() / 8)
        return std::numeric_limits<qint64>::max();
    return pixels * perPixel + pixels / 64 + 64 * 1024;
}

} // namespace cardora
