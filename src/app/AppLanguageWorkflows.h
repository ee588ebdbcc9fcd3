#pragma once

#include "language_cards/MediaCacheService.h"
#include "language_cards/TextToSpeechService.h"
#include "overlay/OverlayLanguageWorkflows.h"

#include <functional>

namespace cardora {

class Alerts;
class LangCardWorkflow;
class OverlayViewModel;

// What the card editor asks of the language and image workflows, served by
// the vocabulary workflow, speech and the media cache. Image-occlusion notes
// are not part of this build: the editor says so instead of failing silently.
class AppLanguageWorkflows final : public OverlayLanguageWorkflows {
public:
    static inline const QString imageOcclusionUnavailable =
        QStringLiteral("Image occlusion cards are not available in this version of Cardora yet.");

    AppLanguageWorkflows(LangCardWorkflow& workflow, TextToSpeechService speech, MediaCacheService mediaCache,
                         std::function<OverlayViewModel*()> currentViewModel);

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
    std::function<OverlayViewModel*()> m_currentViewModel;
};

} // namespace cardora
