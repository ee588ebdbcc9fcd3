#include "platform/Pasteboard.h"

#include <QMimeData>

namespace cardora {

namespace {
const QString qtImageFormat = QStringLiteral("application/x-qt-image");
const QString plainText = QStringLiteral("text/plain");
} // namespace

Pasteboard::~Pasteboard() = default;

std::optional<QString> PasteboardContents::text() const
{
    for (const auto& [format, bytes] : formats)
        if (format == plainText)
            return QString::fromUtf8(bytes);
    return std::nullopt;
}

PasteboardContents PasteboardContents::fromMimeData(const QMimeData* data)
{
    PasteboardContents contents;
    if (!data)
        return contents;
    if (data->hasImage())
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
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : formats)
        data->setData(format, bytes);
    if (!image.isNull())
        data->setImageData(image);
    return data;
}

} // namespace cardora
