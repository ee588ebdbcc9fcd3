#include "platform/AudioPlayer.h"

namespace cardora {

AudioPlayer::~AudioPlayer() = default;

} // namespace cardora
