#pragma once

#include "platform/AudioEngine.h"
#include "platform/AudioPlayer.h"

#include <functional>
#include <memory>

namespace cardora {

// QMediaPlayer with a QAudioOutput (the GStreamer backend), from the audio
// module. The module is loaded and the player made on the first playback,
// so an app that never plays a sound never loads QtMultimedia.
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    using EngineFactory = std::function<std::unique_ptr<AudioEngine>(const AudioEngine::Callbacks&)>;

    // The engine of the audio module in folder (empty: next to the executable).
    static EngineFactory engineFromModule(const QString& folder = {});

    explicit QtAudioPlayer(QObject* parent = nullptr);
    explicit QtAudioPlayer(EngineFactory makeEngine, QObject* parent = nullptr);
    ~QtAudioPlayer() override;

    void play(const QString& filePath) override;
    void stop() override;
    bool isPlaying() const override;

    bool hasBackend() const { return m_engine != nullptr; }

private:
    EngineFactory m_makeEngine;
    std::unique_ptr<AudioEngine> m_engine;
    QString m_current;
};

} // namespace cardora
