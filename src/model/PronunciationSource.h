#pragma once

#include <QString>

namespace cardora {

// Where a pronunciation recording came from.
enum class PronunciationSource {
    linguaLibre,
    wiktionary,
    forvo,
    googleTTS,
};

// "LinguaLibre", "Wiktionary", "Forvo", "Google TTS".
QString pronunciationSourceText(PronunciationSource source);

} // namespace cardora
