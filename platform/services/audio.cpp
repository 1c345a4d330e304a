/*
 * Keeps sound as plain state: sources flip a flag and bump counters, one-shots join a short
 * numbered queue, and nothing here produces samples.
 */
#include "platform/services/audio.h"

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/services/clips.h"

namespace platform {

PATROL_COMPONENT(AudioSource, t) {
    t.handler("Play", &AudioSource::Play);
    t.handler("Stop", &AudioSource::Stop);
}

void Audio::PlayOneShot(std::string clip, float volume) {
    if (clip.empty()) return;
    // An empty name uses up no number; after 40 one-shots the queue holds 9 to 40.
    recent_.push_back({++one_shots_, std::move(clip), volume});
    if (recent_.size() > kRecentOneShots) recent_.pop_front();
}

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::Lint(std::vector<std::string>& problems) const {
    if (!clip.empty() && !IsKnownClip(clip))
        problems.push_back("clip '" + clip + "' is not a known clip (it plays as silence)");
}

void AudioSource::Play() {
    // With an empty clip the play still counts.
    playing_ = !clip.empty();
    ++play_count_;
    engine().audio().count_play();
}

}  // namespace platform
