#include "platform/TextRecognizer.h"

namespace cardora {

TextRecognizer::~TextRecognizer() = default;

void TextRecognizer::cancel() {}

std::shared_ptr<TextRecognizer> TextRecognizer::forWorker()
{
    // Shares no ownership: the aliasing form over an empty owner.
    return std::shared_ptr<TextRecognizer>(std::shared_ptr<TextRecognizer>(), this);
}

} // namespace cardora
