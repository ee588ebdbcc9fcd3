// The entry of the audio module (cardora-audio.so).
#include "platform/ModuleEntries.h"
#include "platform/modules/QtMediaAudioEngine.h"

extern "C" Q_DECL_EXPORT cardora::AudioEngine* cardora_make_audio_engine(const cardora::AudioEngine::Callbacks& callbacks)
{
    return new cardora::QtMediaAudioEngine(callbacks);
}

// The entry keeps the type the loader expects.
static_assert(std::is_same_v<decltype(&cardora_make_audio_engine), cardora::moduleEntries::MakeAudioEngine>);
