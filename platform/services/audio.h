#pragma once
// Audio, headless: sources that play a clip, one-shot sounds, and the global pause. State only:
// a sound output (the window's) reads this state after each frame and plays it; headless, the
// plays are only counted.

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/core/object.h"

namespace platform {

class Audio {
  public:
    // --- The global pause: while on, every sound holds where it is. ---------------------------
    bool paused() const { return paused_; }
    void set_paused(bool p) { paused_ = p; }

    // --- Sources' plays (AudioSource::Play calls, counted). -----------------------------------
    int plays() const { return plays_; }
    void count_play() { ++plays_; }

    // --- One-shots: a clip played once, owned by no source (a button's click). ---------------
    struct OneShot {
        uint64_t number = 0;  // 1 for the first one-shot since start, then counting up
        std::string clip;
        float volume = 1;
    };
    // The most recent one-shots kept for an output to read; older ones are dropped.
    static constexpr size_t kRecentOneShots = 32;
    void PlayOneShot(std::string clip, float volume = 1);
    // How many one-shots were played since start.
    uint64_t one_shots() const { return one_shots_; }
    // The last ones, oldest first; an output remembers the last number it has taken.
    const std::deque<OneShot>& recent_one_shots() const { return recent_; }

  private:
    bool paused_ = false;
    int plays_ = 0;
    uint64_t one_shots_ = 0;
    std::deque<OneShot> recent_;
};

class AudioSource : public Component {
  public:
    std::string clip;  // clip name
    bool playOnAwake = false;
    bool loop = false;
    float volume = 1;  // 0..1
    float pitch = 1;   // playback rate: 2 plays an octave higher and twice as fast

    void Awake() override;
    // A clip name nobody registered (platform/services/clips.h) is a problem.
    void Lint(std::vector<std::string>& problems) const override;
    // Starts the clip from its beginning (again, if it was playing).
    void Play();
    void Stop() { playing_ = false; }
    // Set from Play until Stop; a clip that is not looped stays "playing" after its end.
    bool isPlaying() const { return playing_; }
    // How many times Play was called: an output restarts the clip when this changes.
    int play_count() const { return play_count_; }

    template <class V>
    void fields(V& v) {
        v("clip", clip);
        v("playOnAwake", playOnAwake);
        v("loop", loop);
        v("volume", volume);
        v("pitch", pitch);
    }

  private:
    bool playing_ = false;
    int play_count_ = 0;
};

}  // namespace platform
