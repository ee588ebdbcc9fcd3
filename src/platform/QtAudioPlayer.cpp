#include "platform/QtAudioPlayer.h"

#include "base/Errors.h"
#include "platform/ModuleEntries.h"
#include "platform/PlatformModule.h"

#include <QFile>
#include <QFileInfo>

namespace cardora {

QtAudioPlayer::EngineFactory QtAudioPlayer::engineFromModule(const QString& folder)
{
    return [folder](const AudioEngine::Callbacks& callbacks) {
        const auto make = reinterpret_cast<moduleEntries::MakeAudioEngine>(PlatformModule::entry(
            QString::fromLatin1(moduleEntries::audioModule), moduleEntries::makeAudioEngine, folder));
        return std::unique_ptr<AudioEngine>(make(callbacks));
    };
}

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : QtAudioPlayer(engineFromModule(), parent)
{
}

QtAudioPlayer::QtAudioPlayer(EngineFactory makeEngine, QObject* parent)
    : AudioPlayer(parent)
    , m_makeEngine(std::move(makeEngine))
{
}

QtAudioPlayer::~QtAudioPlayer() = default;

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

    // A module that cannot be loaded throws here: the player cannot be made.
    if (!m_engine) {
        AudioEngine::Callbacks callbacks;
        callbacks.finished = [this] { emit playbackFinished(m_current); };
        callbacks.failed = [this](const QString& error) { emit playbackFailed(m_current, error); };
        m_engine = m_makeEngine(callbacks);
    }
    m_engine->stop();
    m_current = filePath;
    m_engine->play(filePath);
}

void QtAudioPlayer::stop()
{
    if (m_engine)
        m_engine->stop();
}

bool QtAudioPlayer::isPlaying() const
{
    return m_engine && m_engine->isPlaying();
}

} // namespace cardora
