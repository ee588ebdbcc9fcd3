#include "app/AppLanguageWorkflows.h"

#include "base/Log.h"
#include "language_cards/LangCardWorkflow.h"
#include "overlay/OverlayViewModel.h"

#include <QUrl>

namespace cardora {

AppLanguageWorkflows::AppLanguageWorkflows(LangCardWorkflow& workflow, TextToSpeechService speech,
                                           MediaCacheService mediaCache,
                                           std::function<OverlayViewModel*()> currentViewModel)
    : m_workflow(workflow)
    , m_speech(std::move(speech))
    , m_mediaCache(std::move(mediaCache))
    , m_currentViewModel(std::move(currentViewModel))
{
}

QCoro::Task<QString> AppLanguageWorkflows::requestBaseForm(QString word, QString languageCode)
{
    return m_workflow.requestBaseForm(std::move(word), std::move(languageCode));
}

QCoro::Task<std::optional<QString>> AppLanguageWorkflows::generateAudio(QString text, QString languageCode,
                                                                        QString gender)
{
    // A copy: the speech client keeps nothing that could go meanwhile.
    const TextToSpeechService speech = m_speech;
    const std::optional<QUrl> audio = co_await speech.generateAudio(text, languageCode, gender);
    if (!audio)
        co_return std::nullopt;
    co_return audio->isLocalFile() ? audio->toLocalFile() : audio->toString();
}

QCoro::Task<QString> AppLanguageWorkflows::cacheAudio(QString audioPath, QString word, QString languageCode,
                                                      std::optional<QString> suffix)
{
    const MediaCacheService cache = m_mediaCache;
    const QUrl location = audioPath.contains(QLatin1String("://")) ? QUrl(audioPath) : QUrl::fromLocalFile(audioPath);
    co_return co_await cache.cacheAudio(location, word, languageCode, suffix);
}

QCoro::Task<QString> AppLanguageWorkflows::cacheImage(QByteArray data, QString word, QString languageCode)
{
    const MediaCacheService cache = m_mediaCache;
    co_return co_await cache.cacheImage(data, word, languageCode);
}

void AppLanguageWorkflows::playGrammarAudio(const QString& filename)
{
    m_workflow.playGrammarAudio(filename);
}

void AppLanguageWorkflows::openImageSearchBrowser()
{
    m_workflow.openImageSearchBrowser();
}

void AppLanguageWorkflows::openBrowserWindow(const QString& query)
{
    m_workflow.openBrowserWindow(query);
}

QCoro::Task<void> AppLanguageWorkflows::createImageOcclusionCards(QByteArray, QString)
{
    logLine(QStringLiteral("⚠️ ") + imageOcclusionUnavailable);
    if (OverlayViewModel* viewModel = m_currentViewModel()) {
        viewModel->setIsGenerating(false);
        viewModel->setAiError(imageOcclusionUnavailable);
    }
    co_return;
}

} // namespace cardora
