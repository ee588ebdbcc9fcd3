#pragma once

#include "platform/AudioEngine.h"
#include "platform/TextRecognizer.h"

// The names the loadable modules are found by, shared by the modules and
// the code that loads them.
namespace cardora::moduleEntries {

inline constexpr char tesseractModule[] = "cardora-tesseract";
inline constexpr char makeTextRecognizer[] = "cardora_make_text_recognizer";
using MakeTextRecognizer = TextRecognizer* (*)();

inline constexpr char audioModule[] = "cardora-audio";
inline constexpr char makeAudioEngine[] = "cardora_make_audio_engine";
using MakeAudioEngine = AudioEngine* (*)(const AudioEngine::Callbacks&);

} // namespace cardora::moduleEntries
