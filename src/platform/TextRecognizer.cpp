#include "platform/TextRecognizer.h"

#include "platform/TesseractTextRecognizer.h"

namespace cardora {

TextRecognizer::~TextRecognizer() = default;

TextRecognizer& TextRecognizer::system()
{
    static TesseractTextRecognizer recognizer;
    return recognizer;
}

} // namespace cardora
