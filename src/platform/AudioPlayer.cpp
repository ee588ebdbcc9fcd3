/*
 * Holds the out-of-line destructor and the task-limit message that AudioEngine also reports for
 * refused helpers.
 */
#include "platform/AudioPlayer.h"

namespace cardora {

AudioPlayer::~AudioPlayer() = default;

QString AudioPlayer::atTaskLimitText()
{
    return QStringLiteral("This system is at its limit of processes, so the sound could not be played. Close some "
                          "programs and try again.");
}

} // namespace cardora
