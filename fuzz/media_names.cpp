// File names built from outside text (words, languages, voices, sentences,
// stroke-order texts): each must be one plain name inside the media folder.
#include "FuzzSupport.h"

#include "language_cards/MediaCacheService.h"
#include "language_cards/StrokeOrderService.h"
#include "overlay/MediaNames.h"

using namespace cardora;

namespace {
void expectPlainName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(u'.') || name.contains(u'/') || name.contains(u'\\')
        || name.contains(QChar(0)) || !MediaCacheService::isPlainFileName(name)) {
        std::fprintf(stderr, "not a plain file name: %s\n", qPrintable(name));
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is split into a word and a language at its first NUL.
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype split = input.indexOf('\0');
    const QString word = QString::fromUtf8(split < 0 ? input : input.left(split));
    const QString language = split < 0 ? QStringLiteral("de") : QString::fromUtf8(input.mid(split + 1));

    expectPlainName(MediaNames::safeCode(language));
    expectPlainName(MediaNames::cleanWord(word));
    MediaNames::sentenceAudioSuffix(word, language);
    MediaCacheService::sanitizeFilename(word);
    MediaCacheService::namePart(word);
    expectPlainName(MediaCacheService::audioFileName(word, language, language));
    expectPlainName(MediaCacheService::imageFileName(word, language));
    expectPlainName(MediaCacheService::hashedImageFileName(word, language, input));
    expectPlainName(StrokeOrderService::diagramFileName(word, QStringLiteral("0a1b2c3d")));
    return 0;
}
