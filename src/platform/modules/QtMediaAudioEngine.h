/*
 * Declares an audio engine that plays local files and tells its maker through callbacks.
 */
#pragma once

#include "platform/AudioEngine.h"

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace cardora {

// QMediaPlayer with a QAudioOutput (the GStreamer backend).
class QtMediaAudioEngine final : public AudioEngine {
public:
    explicit QtMediaAudioEngine(Callbacks callbacks);
    ~QtMediaAudioEngine() override;

    void play(const QString& filePath) override;
    void stop() override;
    bool isPlaying() const override;

private:
    Callbacks m_callbacks;
    // Declared before the player, which keeps a plain pointer to it.
    std::unique_ptr<QAudioOutput> m_output;
    std::unique_ptr<QMediaPlayer> m_player;
};

} // namespace cardora
