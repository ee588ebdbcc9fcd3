#include "platform/Pasteboard.h"

#include "platform/IsolatedPictureReader.h"

#include <QImageWriter>
#include <QMimeData>

namespace cardora {

namespace {
const QString qtImageFormat = QStringLiteral("application/x-qt-image");
const QString plainText = QStringLiteral("text/plain");

// Contents put back with a picture's other encodings: those are written
// only when a program asks for one, from the owner's own bytes, so the
// clipboard holds one copy of the picture and nothing is decoded here.
class PictureMimeData final : public QMimeData {
public:
    explicit PictureMimeData(PasteboardContents contents)
        : m_contents(std::move(contents))
    {
        for (const auto& [format, bytes] : m_contents.formats)
            setData(format, bytes);
    }
    const PasteboardContents& contents() const { return m_contents; }

    QStringList formats() const override { return QMimeData::formats() + m_contents.otherPictureTypes; }

protected:
    QVariant retrieveData(const QString& type, QMetaType wanted) const override
    {
        if (!m_contents.otherPictureTypes.contains(type))
            return QMimeData::retrieveData(type, wanted);
        const QList<QByteArray> writers = QImageWriter::imageFormatsForMimeType(type.toLatin1());
        if (writers.isEmpty())
            return QByteArray();
        for (const auto& [format, bytes] : m_contents.formats)
            if (format.startsWith(QLatin1String("image/")))
                return IsolatedPictureReader::encode(bytes, writers.first());
        return QByteArray();
    }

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

PasteboardContents PasteboardContents::fromMimeData(const QMimeData* data)
{
    PasteboardContents contents;
    if (!data)
        return contents;
    if (const auto* ours = dynamic_cast<const PictureMimeData*>(data))
        return ours->contents();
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
    if (!otherPictureTypes.isEmpty())
        return new PictureMimeData(*this);
    auto* data = new QMimeData;
    for (const auto& [format, bytes] : formats)
        data->setData(format, bytes);
    if (!image.isNull())
        data->setImageData(image);
    return data;
}

} // namespace cardora
