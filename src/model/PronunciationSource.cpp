/*
 * Turns each pronunciation source into its fixed text through a switch without a default; a value
 * outside the enumerators falls through to a null string.
 */
#include "model/PronunciationSource.h"

namespace cardora {

QString pronunciationSourceText(PronunciationSource source)
{
    switch (source) {
    case PronunciationSource::linguaLibre:
        return QStringLiteral("LinguaLibre");
    case PronunciationSource::wiktionary:
        return QStringLiteral("Wiktionary");
    case PronunciationSource::forvo:
        return QStringLiteral("Forvo");
    case PronunciationSource::googleTTS:
        return QStringLiteral("Google TTS");
    }
    return {};
}

} // namespace cardora
