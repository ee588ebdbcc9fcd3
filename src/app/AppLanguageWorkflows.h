#pragma once

#include "overlay/OverlayLanguageWorkflows.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace cardora {

class AIService;
class Alerts;
class OverlayViewModel;

// The language and image workflows as far as this build has them: base
// forms through the AI client; speech, the media cache, the image-search
// browser and image-occlusion notes tell the user they are not available
// yet instead of failing silently.
class AppLanguageWorkflows final : public OverlayLanguageWorkflows {
public:
    static inline const QString unavailableTitle = QStringLiteral("Not Available Yet");
    static inline const QString browserUnavailable =
        QStringLiteral("The image-search browser is not part of this version of Cardora yet.");
    static inline const QString imageOcclusionUnavailable =
        QStringLiteral("Image occlusion cards are not available in this version of Cardora yet.");
    static inline const QString mediaUnavailable =
        QStringLiteral("Pictures and audio for cards are not available in this version of Cardora yet.");

    AppLanguageWorkflows(std::shared_ptr<AIService> ai, Alerts& alerts, QString mediaFolder,
                         std::function<OverlayViewModel*()> currentViewModel);

    QCoro::Task<QString> requestBaseForm(QString word, QString languageCode) override;
    QCoro::Task<std::optional<QString>> generateAudio(QString text, QString languageCode, QString gender) override;
    QCoro::Task<QString> cacheAudio(QString audioPath, QString word, QString languageCode,
                                    std::optional<QString> suffix) override;
    QCoro::Task<QString> cacheImage(QByteArray data, QString word, QString languageCode) override;
    QString mediaFolder() const override { return m_mediaFolder; }
    void playGrammarAudio(const QString& filename) override;
    void openImageSearchBrowser() override;
    void openBrowserWindow(const QString& query) override;
    QCoro::Task<void> createImageOcclusionCards(QByteArray imageData, QString deckName) override;

private:
    void tellUnavailable(const QString& text);

    std::shared_ptr<AIService> m_ai;
    Alerts& m_alerts;
    QString m_mediaFolder;
    std::function<OverlayViewModel*()> m_currentViewModel;
};

} // namespace cardora
