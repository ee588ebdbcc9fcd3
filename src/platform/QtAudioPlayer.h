#pragma once

#include "platform/AudioPlayer.h"

#include <QPointer>

namespace cardora {

class AudioEngine;

// QMediaPlayer with a QAudioOutput (the GStreamer backend), run in the
// helper cardora-audio for each playback (AudioEngine): the media library
// and its threads never load into the tray app, and a helper refused or
// crashed costs that one sound.
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT
public:
    // The helper in cardora's private folder.
    static QString defaultProgram();

    explicit QtAudioPlayer(QObject* parent = nullptr);
    explicit QtAudioPlayer(QString program, QObject* parent = nullptr);
    ~QtAudioPlayer() override;

    void play(const QString& filePath) override;
    void stop() override;
    bool isPlaying() const override;

    // The helper of the sound playing now; 0 when none runs.
    qint64 helperProcessId() const;

private:
    QString m_program;
    QPointer<AudioEngine> m_engine;
};

} // namespace cardora
