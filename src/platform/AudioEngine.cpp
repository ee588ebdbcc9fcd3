#include "platform/AudioEngine.h"

namespace cardora {

AudioEngine::~AudioEngine() = default;

} // namespace cardora
