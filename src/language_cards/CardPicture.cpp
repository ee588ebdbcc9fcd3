#include "language_cards/CardPicture.h"

#include "base/PictureHeader.h"
#include "platform/IsolatedPictureReader.h"

namespace cardora {

namespace {
bool shownAsStored(const QByteArray& format)
{
    return format == "jpeg" || format == "png" || format == "gif" || format == "webp" || format == "bmp"
        || format == "dib" || format == "ico";
}
} // namespace

bool CardPicture::showsAsStored(const QByteArray& data)
{
    return shownAsStored(PictureHeader::read(data).format);
}

bool CardPicture::needsWriting(const QByteArray& data)
{
    const QByteArray format = PictureHeader::read(data).format;
    return !format.isEmpty() && !shownAsStored(format);
}

QByteArray CardPicture::writtenAsPng(const QByteArray& data, PictureReader::Result* read)
{
    return IsolatedPictureReader::encode(data, PictureEncoding{"png", writtenPixels, writtenLargestBytes},
                                         IsolatedPictureReader::Limits(), PictureReadCancel(), read);
}

} // namespace cardora
