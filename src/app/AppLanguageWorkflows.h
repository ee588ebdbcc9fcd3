#pragma once

#include "language_cards/MediaCacheService.h"
#include "language_cards/TextToSpeechService.h"
#include "overlay/OverlayLanguageWorkflows.h"

#include <functional>

namespace cardora {

class LangCardWorkflow;

// What the card editor asks of the language and image workflows, served by
// the vocabulary workflow, speech, the media cache and the occlusion road.
class AppLanguageWorkflows final : public OverlayLanguageWorkflows {
public:
    using OcclusionRoad = std::function<QCoro::Task<void>(QByteArray imageData, QString deckName)>;

    AppLanguageWorkflows(LangCardWorkflow& workflow, TextToSpeechService speech, MediaCacheService mediaCache,
                         OcclusionRoad occlusion);

    QCoro::Task<QString> requestBaseForm(QString word, QString languageCode) override;
    QCoro::Task<std::optional<QString>> generateAudio(QString text, QString languageCode, QString gender) override;
    QCoro::Task<QString> cacheAudio(QString audioPath, QString word, QString languageCode,
                                    std::optional<QString> suffix) override;
    QCoro::Task<QString> cacheImage(QByteArray data, QString word, QString languageCode) override;
    QString mediaFolder() const override { return m_mediaCache.cacheDirectory(); }
    void playGrammarAudio(const QString& filename) override;
    void openImageSearchBrowser() override;
    void openBrowserWindow(const QString& query) override;
    QCoro::Task<void> createImageOcclusionCards(QByteArray imageData, QString deckName) override;

private:
    LangCardWorkflow& m_workflow;
    TextToSpeechService m_speech;
    MediaCacheService m_mediaCache;
    OcclusionRoad m_occlusion;
};

} // namespace cardora
