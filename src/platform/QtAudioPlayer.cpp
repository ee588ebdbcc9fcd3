#include "platform/QtAudioPlayer.h"

#include "base/Errors.h"

#include <QAudioOutput>
#include <QFile>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QUrl>

namespace cardora {

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : AudioPlayer(parent)
{
}

void QtAudioPlayer::makeBackend()
{
    m_output = new QAudioOutput(this);
    m_player = new QMediaPlayer(this);
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            emit playbackFinished(m_current);
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString& text) {
        if (error != QMediaPlayer::NoError)
            emit playbackFailed(m_current, text);
    });
}

void QtAudioPlayer::play(const QString& filePath)
{
    // The media backend reports a bad file only later; a file that cannot
    // even be opened is refused here, as the caller expects.
    QFile file(filePath);
    if (QFileInfo(filePath).isDir())
        throw PlatformError(QStringLiteral("Not a file: ") + filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(file.errorString() + QStringLiteral(": ") + filePath, int(file.error()));
    file.close();

    if (!m_player)
        makeBackend();
    m_player->stop();
    m_current = filePath;
    m_player->setSource(QUrl::fromLocalFile(filePath));
    m_player->play();
}

void QtAudioPlayer::stop()
{
    if (m_player)
        m_player->stop();
}

bool QtAudioPlayer::isPlaying() const
{
    return m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
}

} // namespace cardora
