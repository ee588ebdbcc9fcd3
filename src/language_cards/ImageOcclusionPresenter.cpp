/*
 * Gives the presenter interface its virtual destructor, defined out of line.
 */
#include "language_cards/ImageOcclusionPresenter.h"

namespace cardora {

ImageOcclusionPresenter::~ImageOcclusionPresenter() = default;

} // namespace cardora
