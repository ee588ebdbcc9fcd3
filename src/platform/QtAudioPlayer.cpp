#include "platform/QtAudioPlayer.h"

#include "base/Errors.h"
#include "platform/AudioEngine.h"
#include "platform/PlatformModule.h"

#include <QFile>
#include <QFileInfo>

namespace cardora {

QString QtAudioPlayer::defaultProgram()
{
    return PlatformModule::privateExecutable(QStringLiteral("cardora-audio"));
}

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : QtAudioPlayer(defaultProgram(), parent)
{
}

QtAudioPlayer::QtAudioPlayer(QString program, QObject* parent)
    : AudioPlayer(parent)
    , m_program(std::move(program))
{
}

QtAudioPlayer::~QtAudioPlayer()
{
    stop();
}

void QtAudioPlayer::play(const QString& filePath)
{
    // The helper reports a bad file only later; a file that cannot even be
    // opened is refused here, as the caller expects.
    QFile file(filePath);
    if (QFileInfo(filePath).isDir())
        throw PlatformError(QStringLiteral("Not a file: ") + filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw PlatformError(file.errorString() + QStringLiteral(": ") + filePath, int(file.error()));
    file.close();

    // The new helper first: one that cannot be started throws, and the
    // sound that plays goes on.
    AudioEngine* next = AudioEngine::start(m_program, filePath, this);
    stop();
    m_engine = next;
    connect(next, &AudioEngine::finished, this, [this, filePath] { emit playbackFinished(filePath); });
    connect(next, &AudioEngine::failed, this,
            [this, filePath](const QString& reason) { emit playbackFailed(filePath, reason); });
}

void QtAudioPlayer::stop()
{
    if (AudioEngine* engine = m_engine.data()) {
        m_engine.clear();
        engine->disconnect(this);
        engine->discard();
    }
}

bool QtAudioPlayer::isPlaying() const
{
    return m_engine && m_engine->isRunning();
}

qint64 QtAudioPlayer::helperProcessId() const
{
    return isPlaying() ? qint64(m_engine->processId()) : 0;
}

} // namespace cardora
