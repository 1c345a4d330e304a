#pragma once
// The game's sound through the machine's audio device (SDL audio). It needs no window.
//
//   AudioOutput out;
//   std::string error;
//   if (!out.open(error)) print(error);   // one line; the game goes on silent
//   ...each frame: engine.frame(dt); out.update(engine);
//
// `update` reads the engine's sound state (see read_audio_state) and hands it to the mixer,
// which the device's audio thread pulls samples from; it holds the device's lock only while the
// state is swapped in. It never changes the engine's state. Clips are synthesised when the
// device opens (platform/services/clips.h); a source naming an unknown clip is reported once (one
// line on the error stream) and plays as silence.

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class Engine;
}

namespace platform::window {

class AudioOutput {
  public:
    struct Options {
        int rate = 44100;           // samples per second
        int buffer_samples = 1024;  // the device's buffer: latency against wake-ups
    };
    AudioOutput();
    explicit AudioOutput(Options options);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Starts SDL's audio and the default device (mono, 16-bit). False with one line in `error`
    // when there is none; then update does nothing.
    bool open(std::string& error);
    bool is_open() const;
    // After each frame.
    void update(Engine& engine);
    // Stops the device (also done on destruction).
    void close();

    // Samples the device has taken since open (for tests and an overlay).
    uint64_t samples_played() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::window
