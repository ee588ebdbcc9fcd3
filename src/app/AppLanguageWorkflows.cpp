/*
 * Serves the card editor's language requests, either by passing them to the vocabulary workflow or
 * by running the speech and media cache clients in coroutines. Audio takes two steps:
 * generateAudio gives a path or URL as a string, and cacheAudio accepts such a string, has the
 * cache store the sound and then deletes the temporary download. These coroutines use copies of
 * the clients kept in their own frames and do not touch the object again once they have suspended.
 */
#include "app/AppLanguageWorkflows.h"

#include "language_cards/LangCardWorkflow.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace cardora {

AppLanguageWorkflows::AppLanguageWorkflows(LangCardWorkflow& workflow, TextToSpeechService speech,
                                           MediaCacheService mediaCache, OcclusionRoad occlusion)
    : m_workflow(workflow)
    , m_speech(std::move(speech))
    , m_mediaCache(std::move(mediaCache))
    , m_occlusion(std::move(occlusion))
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
    // A local file goes out as a plain path, anything else as the full URL; cacheAudio tells the
    // two apart by "://".
    co_return audio->isLocalFile() ? audio->toLocalFile() : audio->toString();
}

QCoro::Task<QString> AppLanguageWorkflows::cacheAudio(QString audioPath, QString word, QString languageCode,
                                                      std::optional<QString> suffix)
{
    const MediaCacheService cache = m_mediaCache;
    const QString speechFolder = m_speech.temporaryFolder();
    // "/tmp/a.mp3" has no "://" and is made into a file URL; a string that has one is parsed as it
    // stands.
    const QUrl location = audioPath.contains(QLatin1String("://")) ? QUrl(audioPath) : QUrl::fromLocalFile(audioPath);
    // If this throws, the removal below is not reached and the download stays. Only a file
    // directly in the speech folder is removed: with /tmp/s as that folder, /tmp/s/a.mp3 goes and
    // /tmp/other/a.mp3 stays.
    const QString name = co_await cache.cacheAudio(location, word, languageCode, suffix);
    // The spoken sentence is in the media folder now: its download goes.
    if (location.isLocalFile() && QFileInfo(location.toLocalFile()).absolutePath() == QFileInfo(speechFolder).absoluteFilePath())
        QFile::remove(location.toLocalFile());
    co_return name;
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

QCoro::Task<void> AppLanguageWorkflows::createImageOcclusionCards(QByteArray imageData, QString deckName)
{
    return m_occlusion(std::move(imageData), std::move(deckName));
}

} // namespace cardora
