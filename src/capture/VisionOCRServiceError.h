#pragma once

#include "base/Errors.h"

namespace cardora {

// Why the labels of an image could not be found.
class VisionOCRServiceError : public UserFacingError {
public:
    enum class Kind { RequestFailed, InvalidImage };

    static VisionOCRServiceError requestFailed(const QString& message);
    static VisionOCRServiceError invalidImage();

    Kind kind() const { return m_kind; }

private:
    VisionOCRServiceError(Kind kind, QString description);
    Kind m_kind;
};

} // namespace cardora
