#pragma once

#include "platform/AudioPlayer.h"

class QAudioOutput;
class QMediaPlayer;

namespace cardora {

// QMediaPlayer with a QAudioOutput (the GStreamer backend). Both are made on
// the first playback, so an app that never plays a sound never loads the
// media backend.
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject* parent = nullptr);

    void play(const QString& filePath) override;
    void stop() override;
    bool isPlaying() const override;

    bool hasBackend() const { return m_player != nullptr; }

private:
    void makeBackend();

    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QString m_current;
};

} // namespace cardora
