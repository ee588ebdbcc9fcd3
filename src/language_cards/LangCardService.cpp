#include "language_cards/LangCardService.h"

#include "ai/AIService.h"
#include "base/Errors.h"
#include "base/Log.h"
#include "language_cards/PronunciationService.h"
#include "model/LanguageHelper.h"

namespace cardora {

using namespace Qt::StringLiterals;

LangCardService::LangCardService(std::shared_ptr<AIService> aiService,
                                 std::shared_ptr<PronunciationService> pronunciationService,
                                 const MediaCacheService& mediaCacheService)
    : m_ai(std::move(aiService))
    , m_pronunciation(std::move(pronunciationService))
    , m_media(mediaCacheService)
{
}

QCoro::Task<LangCardData> LangCardService::generateLangCard(QString word, QString languageCode,
                                                            std::optional<QString> gender) const
{
    return make(m_ai, m_pronunciation, m_media, std::move(word), std::move(languageCode), std::move(gender));
}

QString LangCardService::recordingsFolder() const
{
    return m_pronunciation->temporaryFolder();
}

QCoro::Task<LangCardData> LangCardService::make(std::shared_ptr<AIService> ai,
                                                std::shared_ptr<PronunciationService> pronunciation,
                                                MediaCacheService media, QString word, QString languageCode,
                                                std::optional<QString> gender)
{
    const AIService::LangCard drafted = co_await ai->generateLangCard(word, languageCode);

    std::optional<QString> country;
    if (const auto language = LanguageHelper::language(languageCode))
        country = language->preferredCountry;
    const QString voice = gender.value_or(u"m"_s);
    // The recording is of the base form: that is what the card teaches.
    const std::optional<PronunciationResult> found
        = co_await pronunciation->fetchPronunciation(drafted.baseForm, languageCode, country, voice);

    LangCardData data(word, drafted.baseForm, drafted.transcription, drafted.translation, languageCode);
    if (found) {
        data.pronunciationURL = found->audioURL;
        try {
            data.pronunciationLocalPath
                = co_await media.cacheAudio(found->audioURL, drafted.baseForm, languageCode, voice);
        } catch (const std::exception& error) {
            logLine(u"⚠️ Failed to cache pronunciation audio: "_s + describeError(error));
        }
    }
    co_return data;
}

} // namespace cardora
