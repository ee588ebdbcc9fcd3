#pragma once

#include "base/Errors.h"

#include <QSize>

namespace cardora {

// Why a dropped diagram gave no occlusion labels, or why there was none.
class ImageOcclusionError : public UserFacingError {
public:
    enum class Kind { InvalidImage, NoLabelsFound, ImageTooLarge, ImageTookTooLong, NoImage };

    static ImageOcclusionError invalidImage();
    static ImageOcclusionError noLabelsFound();
    // A picture whose bitmap is past the bound of what is decoded whole.
    static ImageOcclusionError imageTooLarge(QSize size);
    // A picture whose read ran past the picture helper's time.
    static ImageOcclusionError imageTookTooLong();
    // An occlusion card asked for with no diagram in the editor.
    static ImageOcclusionError noImage();

    Kind kind() const { return m_kind; }

private:
    ImageOcclusionError(Kind kind, QString description);
    Kind m_kind;
};

} // namespace cardora
