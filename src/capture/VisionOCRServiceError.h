#pragma once

#include "base/Errors.h"

#include <QSize>

namespace cardora {

// Why the labels of an image could not be found.
class VisionOCRServiceError : public UserFacingError {
public:
    enum class Kind { RequestFailed, InvalidImage, ImageTooLarge, ImageTookTooLong };

    static VisionOCRServiceError requestFailed(const QString& message);
    static VisionOCRServiceError invalidImage();
    // A picture whose bitmap is past the bound of what is decoded whole.
    static VisionOCRServiceError imageTooLarge(QSize size);
    // A picture whose read ran past the picture helper's time.
    static VisionOCRServiceError imageTookTooLong();

    Kind kind() const { return m_kind; }

private:
    VisionOCRServiceError(Kind kind, QString description);
    Kind m_kind;
};

} // namespace cardora
