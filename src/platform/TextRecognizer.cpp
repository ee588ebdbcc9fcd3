#include "platform/TextRecognizer.h"

namespace cardora {

TextRecognizer::~TextRecognizer() = default;

} // namespace cardora
