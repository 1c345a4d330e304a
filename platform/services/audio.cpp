#include "platform/services/audio.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"

namespace platform {

PATROL_COMPONENT(AudioSource, t) {
    t.handler("Play", &AudioSource::Play);
}

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::Play() {
    playing_ = !clip.empty();
    ++play_count_;
    engine().audio().count_play();
}

}  // namespace platform
