/*
 * Plays local audio files through one QMediaPlayer that lives as long as the engine and is reused
 * for each file. The player's signals are turned into the finished and failed callbacks, either of
 * which may be left empty.
 */
#include "platform/modules/QtMediaAudioEngine.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace cardora {

QtMediaAudioEngine::QtMediaAudioEngine(Callbacks callbacks)
    : m_callbacks(std::move(callbacks))
    , m_output(std::make_unique<QAudioOutput>())
    , m_player(std::make_unique<QMediaPlayer>())
{
    m_player->setAudioOutput(m_output.get());
    QObject::connect(m_player.get(), &QMediaPlayer::mediaStatusChanged, m_player.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                         // Only playing to the end counts as finished; a file cut short by stop()
                         // reports nothing here.
                         if (status == QMediaPlayer::EndOfMedia && m_callbacks.finished)
                             m_callbacks.finished();
                     });
    QObject::connect(m_player.get(), &QMediaPlayer::errorOccurred, m_player.get(),
                     [this](QMediaPlayer::Error error, const QString& text) {
                         if (error != QMediaPlayer::NoError && m_callbacks.failed)
                             m_callbacks.failed(text);
                     });
}

QtMediaAudioEngine::~QtMediaAudioEngine()
{
    // The player goes before the output it plays into.
    m_player.reset();
}

void QtMediaAudioEngine::play(const QString& filePath)
{
    // Stopping first also rewinds, so the same path given again starts from the beginning.
    m_player->stop();
    m_player->setSource(QUrl::fromLocalFile(filePath));
    m_player->play();
}

void QtMediaAudioEngine::stop()
{
    m_player->stop();
}

bool QtMediaAudioEngine::isPlaying() const
{
    return m_player->playbackState() == QMediaPlayer::PlayingState;
}

} // namespace cardora
