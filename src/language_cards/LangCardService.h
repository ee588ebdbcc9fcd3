#pragma once

#include "language_cards/MediaCacheService.h"
#include "model/LangCardData.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace cardora {

class AIService;
class PronunciationService;

// Makes the content of a vocabulary card: the AI's base form, transcription
// and translation, then a native speaker's recording of the base form, kept
// in the media folder. Knows nothing of windows.
class LangCardService {
public:
    // The AI client is the service's own. Each card copies what it uses
    // before it first waits, so the service may go while a card is made.
    LangCardService(std::shared_ptr<AIService> aiService, std::shared_ptr<PronunciationService> pronunciationService,
                    const MediaCacheService& mediaCacheService);

    // Fails only with the AI step's failure; a missing or uncacheable
    // recording gives a card without audio. The recording's download stays
    // in recordingsFolder() as the card's pronunciationURL: the media folder
    // may be emptied before the card is saved.
    QCoro::Task<LangCardData> generateLangCard(QString word, QString languageCode,
                                               std::optional<QString> gender) const;
    QString recordingsFolder() const;

private:
    static QCoro::Task<LangCardData> make(std::shared_ptr<AIService> ai,
                                          std::shared_ptr<PronunciationService> pronunciation,
                                          MediaCacheService media, QString word, QString languageCode,
                                          std::optional<QString> gender);

    std::shared_ptr<AIService> m_ai;
    std::shared_ptr<PronunciationService> m_pronunciation;
    MediaCacheService m_media;
};

} // namespace cardora
