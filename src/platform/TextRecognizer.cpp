#include "platform/TextRecognizer.h"

namespace cardora {

TextRecognizer::~TextRecognizer() = default;

void TextRecognizer::cancel() {}

} // namespace cardora
