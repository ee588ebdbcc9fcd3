#include "capture/VisionOCRServiceError.h"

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

VisionOCRServiceError VisionOCRServiceError::imageTooLarge(QSize size)
{
    return {Kind::ImageTooLarge,
            QStringLiteral("Image too large to read: %1x%2 pixels").arg(size.width()).arg(size.height())};
}

} // namespace cardora
