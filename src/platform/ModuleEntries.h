#pragma once

#include "platform/TextRecognizer.h"

// The names the loadable modules are found by, shared by the modules and
// the code that loads them.
namespace cardora::moduleEntries {

inline constexpr char tesseractModule[] = "cardora-tesseract";
inline constexpr char makeTextRecognizer[] = "cardora_make_text_recognizer";
using MakeTextRecognizer = TextRecognizer* (*)();

} // namespace cardora::moduleEntries
