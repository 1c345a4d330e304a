#include "platform/window/audio_output.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <set>
#include <vector>

#include "platform/window/audio_mixer.h"

namespace platform::window {

namespace {

// Keeps stderr quiet while it lives: the sound library under SDL writes lines of its own when
// it finds no device, and the player is told so in our one line instead.
class QuietStderr {
  public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr() {
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        ::close(saved_);
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace

struct AudioOutput::Impl {
    Options options;
    SDL_AudioDeviceID device = 0;
    bool subsystem = false;
    std::unique_ptr<AudioMixer> mixer;
    std::vector<float> scratch;  // the callback's mono mix, sized at open
    std::atomic<uint64_t> played{0};
    uint64_t one_shots_seen = 0;
    std::set<std::string, std::less<>> reported;  // unknown clips already named

    // The audio thread: SDL holds the device lock around this call.
    static void callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<Impl*>(user);
        auto* out = reinterpret_cast<Sint16*>(stream);
        int left = len / int(sizeof(Sint16));
        while (left > 0) {
            const int n = std::min(left, int(self->scratch.size()));
            self->mixer->mix(self->scratch.data(), n);
            for (int i = 0; i < n; ++i)
                out[i] = static_cast<Sint16>(std::lround(self->scratch[size_t(i)] * 32767.0f));
            out += n;
            left -= n;
            self->played.fetch_add(uint64_t(n), std::memory_order_relaxed);
        }
    }
};

AudioOutput::AudioOutput() : AudioOutput(Options{}) {}
AudioOutput::AudioOutput(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = options;
}
AudioOutput::~AudioOutput() {
    close();
}

bool AudioOutput::open(std::string& error) {
    close();
    Impl& m = *impl_;
    int init = 0;
    {
        QuietStderr quiet;
        init = SDL_InitSubSystem(SDL_INIT_AUDIO);
    }
    if (init != 0) {
        error = std::string("audio: no sound (") + SDL_GetError() + "); the game plays silent";
        return false;
    }
    m.subsystem = true;
    const int rate = std::clamp(m.options.rate, 8000, 192000);
    const int buffer = std::clamp(m.options.buffer_samples, 64, 16384);
    m.mixer = std::make_unique<AudioMixer>(rate, SynthesiseAllClips(rate));
    m.scratch.assign(size_t(buffer), 0.0f);
    m.played = 0;
    m.one_shots_seen = 0;

    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = static_cast<Uint16>(buffer);
    want.callback = &Impl::callback;
    want.userdata = &m;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the device takes, so the callback's format holds.
    {
        QuietStderr quiet;
        m.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (m.device == 0) {
        error =
            std::string("audio: no sound device (") + SDL_GetError() + "); the game plays silent";
        close();
        return false;
    }
    SDL_PauseAudioDevice(m.device, 0);
    return true;
}

bool AudioOutput::is_open() const {
    return impl_->device != 0;
}

void AudioOutput::update(Engine& engine) {
    Impl& m = *impl_;
    if (!m.device) return;
    // Read and check outside the lock; only the swap into the mixer holds the audio thread.
    AudioState state = read_audio_state(engine, m.one_shots_seen);
    auto report = [&](const std::string& clip) {
        if (!m.mixer->has_clip(clip) && m.reported.insert(clip).second)
            std::cerr << "audio: no clip named \"" << clip << "\"; it plays as silence\n";
    };
    for (const SourceState& s : state.sources)
        report(s.clip);
    for (const OneShotState& o : state.one_shots)
        report(o.clip);
    SDL_LockAudioDevice(m.device);
    m.mixer->apply(state);
    SDL_UnlockAudioDevice(m.device);
}

void AudioOutput::close() {
    Impl& m = *impl_;
    if (m.device) {
        SDL_CloseAudioDevice(m.device);
        m.device = 0;
    }
    if (m.subsystem) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m.subsystem = false;
    }
    m.mixer.reset();
}

uint64_t AudioOutput::samples_played() const {
    return impl_->played.load(std::memory_order_relaxed);
}

}  // namespace platform::window
