#pragma once
// The sound of a running game, without a device: what an output reads from the engine after a
// frame (AudioState), and the mixer that turns it into samples. The SDL output (audio_output.h)
// hands each frame's state to the mixer and pulls samples from it on the audio thread; tests
// drive the mixer directly.
//
// The mixer's rules:
//   * a source that appears in a state starts its clip from the beginning; it restarts when its
//     play count changes (Play called again); it stops when it no longer appears (Stop, its
//     object deactivated or destroyed, the scene left); a stopped or restarted sound fades out
//     over kFadeSeconds rather than breaking off with a crack;
//   * a clip that is not looped plays once and then stays silent until the next Play;
//   * volume (0..1) and pitch (0.05..4; 2 is an octave up and twice as fast) follow each state;
//   * while paused nothing advances and the output is silent; one-shots that arrive while
//     paused are dropped;
//   * an unknown clip plays as silence.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/services/clips.h"

namespace platform {
class Engine;
}

namespace platform::window {

// --- What an output reads after a frame. -----------------------------------------------------
struct SourceState {
    uint64_t key = 0;  // identifies the source while it lives (its component id)
    std::string clip;
    float volume = 1, pitch = 1;
    bool loop = false;
    int play_count = 0;
};
struct OneShotState {
    std::string clip;
    float volume = 1;
};
struct AudioState {
    bool paused = false;
    std::vector<SourceState> sources;     // playing sources of active objects
    std::vector<OneShotState> one_shots;  // played since the last read
};

// Reads the engine's sound state: the playing, enabled audio sources with a clip on active
// objects, the audio pause, and the one-shots numbered above `one_shots_seen` (which it then
// raises). Changes nothing in the engine.
AudioState read_audio_state(Engine& engine, uint64_t& one_shots_seen);

// --- The mixer. ------------------------------------------------------------------------------
class AudioMixer {
  public:
    using ClipMap = std::map<std::string, Clip, std::less<>>;
    // `rate`: output samples per second. The clips are resampled as they play.
    AudioMixer(int rate, ClipMap clips);

    int rate() const { return rate_; }
    bool has_clip(std::string_view name) const { return clips_.find(name) != clips_.end(); }

    // Takes the state read after a frame (see the rules above).
    void apply(const AudioState& state);
    // Writes `count` mono samples in -1..1 into `out` and advances every playing voice. Does
    // not allocate, so it may run on an audio thread.
    void mix(float* out, int count);

    // Voices still sounding (not paused-out, not finished), for tests and an overlay.
    int sounding() const;

    static constexpr float kFadeSeconds = 0.005f;

  private:
    struct Voice {
        uint64_t key = 0;
        bool one_shot = false;
        const Clip* clip = nullptr;  // null: an unknown clip, silent
        double position = 0;         // in the clip's samples
        float volume = 1, pitch = 1;
        bool loop = false;
        int play_count = 0;
        bool finished = false;
        int fade_left = -1;    // samples of a fade-out still to play; -1: not fading
        bool carried = false;  // taken into the next state (during apply)
    };
    // The live (not fading) voice of a source.
    Voice* find(uint64_t key);

    int rate_;
    ClipMap clips_;
    bool paused_ = false;
    std::vector<Voice> voices_, next_;
};

}  // namespace platform::window
