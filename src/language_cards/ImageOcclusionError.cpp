/*
 * Pairs each reason an occlusion run can fail with the sentence the user reads. The constructor is
 * private, so callers go through the named functions and kind and text stay matched. The size and
 * time sentences are taken from PictureReader, which keeps their wording in one place.
 */
#include "language_cards/ImageOcclusionError.h"

#include "base/PictureReader.h"

namespace cardora {

ImageOcclusionError::ImageOcclusionError(Kind kind, QString description)
    : UserFacingError(std::move(description))
    , m_kind(kind)
{
}

ImageOcclusionError ImageOcclusionError::invalidImage()
{
    return {Kind::InvalidImage, QStringLiteral("Invalid image data")};
}

ImageOcclusionError ImageOcclusionError::noLabelsFound()
{
    return {Kind::NoLabelsFound, QStringLiteral("No text labels detected in image. Try a different image.")};
}

ImageOcclusionError ImageOcclusionError::imageTooLarge(QSize size)
{
    return {Kind::ImageTooLarge, PictureReader::tooLargeText(size)};
}

ImageOcclusionError ImageOcclusionError::imageTookTooLong()
{
    return {Kind::ImageTookTooLong, PictureReader::tookTooLongText()};
}

ImageOcclusionError ImageOcclusionError::noImage()
{
    return {Kind::NoImage, QStringLiteral("No image to make occlusion cards from. Drop a diagram first.")};
}

} // namespace cardora
