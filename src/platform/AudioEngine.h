#pragma once

#include <QString>

#include <functional>

namespace cardora {

// The media backend behind QtAudioPlayer, made by the audio module. A plain
// interface rather than a QObject: the module has its own copy of our code,
// and signals do not connect across two copies of a class.
class AudioEngine {
public:
    struct Callbacks {
        std::function<void()> finished;
        std::function<void(const QString& error)> failed;
    };

    virtual ~AudioEngine();
    // Plays the file from its beginning, stopping what was playing.
    virtual void play(const QString& filePath) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

} // namespace cardora
