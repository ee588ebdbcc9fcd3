// The entry of the Tesseract module (cardora-tesseract.so).
#include "platform/ModuleEntries.h"
#include "platform/modules/OcrTesseractRecognizer.h"

extern "C" Q_DECL_EXPORT cardora::TextRecognizer* cardora_make_text_recognizer()
{
    return new cardora::OcrTesseractRecognizer;
}

// The entry keeps the type the loader expects.
static_assert(std::is_same_v<decltype(&cardora_make_text_recognizer), cardora::moduleEntries::MakeTextRecognizer>);
