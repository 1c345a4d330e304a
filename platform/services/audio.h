#pragma once
// Audio, headless: sources that play a clip, and the global pause. State only.

#include <string>

#include "platform/core/object.h"

namespace platform {

class Audio {
  public:
    bool paused() const { return paused_; }
    void set_paused(bool p) { paused_ = p; }
    int plays() const { return plays_; }
    void count_play() { ++plays_; }

  private:
    bool paused_ = false;
    int plays_ = 0;
};

class AudioSource : public Component {
  public:
    std::string clip;  // clip name
    bool playOnAwake = false;
    bool loop = false;

    void Awake() override;
    void Play();
    void Stop() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    int play_count() const { return play_count_; }

    template <class V>
    void fields(V& v) {
        v("clip", clip);
        v("playOnAwake", playOnAwake);
        v("loop", loop);
    }

  private:
    bool playing_ = false;
    int play_count_ = 0;
};

}  // namespace platform
