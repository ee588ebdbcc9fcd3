/*
 * Pairs each way image recognition can fail with a Kind for code to branch on and a text for the
 * base class; the private constructor leaves the factories as the way to build one.
 */
#include "capture/VisionOCRServiceError.h"

#include "base/PictureReader.h"

namespace cardora {

VisionOCRServiceError::VisionOCRServiceError(Kind kind, QString description)
    : UserFacingError(std::move(description))
    , m_kind(kind)
{
}

VisionOCRServiceError VisionOCRServiceError::requestFailed(const QString& message)
{
    return {Kind::RequestFailed, QStringLiteral("Vision OCR failed: ") + message};
}

VisionOCRServiceError VisionOCRServiceError::invalidImage()
{
    return {Kind::InvalidImage, QStringLiteral("Invalid image data")};
}

// Both picture-limit texts come from PictureReader, so their wording lives in one place.
VisionOCRServiceError VisionOCRServiceError::imageTooLarge(QSize size)
{
    return {Kind::ImageTooLarge, PictureReader::tooLargeText(size)};
}

VisionOCRServiceError VisionOCRServiceError::imageTookTooLong()
{
    return {Kind::ImageTookTooLong, PictureReader::tookTooLongText()};
}

} // namespace cardora
