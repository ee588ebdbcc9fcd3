#pragma once

#include <QObject>
#include <QString>

namespace cardora {

// Plays one sound file at a time (MP3 from the media folder).
class AudioPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~AudioPlayer() override;

    // Starts the file from its beginning, stopping what was playing. A file
    // that is missing or cannot be read, or a player that cannot be made
    // (at the limit of tasks: atTaskLimitText()), throws PlatformError
    // before anything changes: the sound that was playing goes on.
    virtual void play(const QString& filePath) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;

    // Why a sound could not be played at its user's limit of tasks.
    static QString atTaskLimitText();

signals:
    void playbackFinished(const QString& filePath);
    // The file could be read but not played (not audio, no output device,
    // the player ended), with the reason to tell the user.
    void playbackFailed(const QString& filePath, const QString& error);
};

} // namespace cardora
