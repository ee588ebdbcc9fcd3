#pragma once

#include "base/Errors.h"

namespace cardora {

// Why a dropped diagram gave no occlusion labels.
class ImageOcclusionError : public UserFacingError {
public:
    enum class Kind { InvalidImage, NoLabelsFound };

    static ImageOcclusionError invalidImage();
    static ImageOcclusionError noLabelsFound();

    Kind kind() const { return m_kind; }

private:
    ImageOcclusionError(Kind kind, QString description);
    Kind m_kind;
};

} // namespace cardora
