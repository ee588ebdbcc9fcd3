/*
 * Decides from the header's format whether a picture must be converted for a card, and delegates
 * the conversion to the isolated reader under pixel and byte caps.
 */
#include "language_cards/CardPicture.h"

#include "base/PictureHeader.h"
#include "platform/IsolatedPictureReader.h"

namespace cardora {

bool CardPicture::needsWriting(const QByteArray& data)
{
    const QByteArray format = PictureHeader::read(data).format;
    // The comparison is case-sensitive and expects lowercase names: "png" needs no writing, "tiff"
    // does.
    const bool shownAsStored = format == "jpeg" || format == "png" || format == "gif" || format == "webp"
                            || format == "bmp" || format == "dib" || format == "ico";
    return !format.isEmpty() && !shownAsStored;
}

QByteArray CardPicture::writtenAsPng(const QByteArray& data, PictureReader::Result* read)
{
    return IsolatedPictureReader::encode(data, PictureEncoding{"png", writtenPixels, writtenLargestBytes},
                                         IsolatedPictureReader::Limits(), PictureReadCancel(), read);
}

} // namespace cardora
