/*
 * Turns the engine's audio state into mono samples in two steps. After a frame, read_audio_state
 * takes a snapshot and apply matches it to the voices by source key and play count, building the
 * new list in next_ and swapping it in. Then mix adds up the voices and moves them forward. Both
 * work on voices_ without a lock, so a caller using two threads must keep them apart.
 */
#include "platform/window/audio_mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/services/audio.h"

namespace platform::window {

namespace {

// Clamping alone would let NaN through, and one such voice would spoil the whole sum.
float clean_volume(float v) {
    return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f;
}
// The lower bound keeps the step above zero, so a clip played once still reaches its end.
float clean_pitch(float p) {
    return std::isfinite(p) ? std::clamp(p, 0.05f, 4.0f) : 1.0f;
}
// Index in the high half, gen in the low: ids sharing an index but not a gen get different keys.
uint64_t key_of(Id id) {
    return (uint64_t(id.index) << 32) | id.gen;
}

}  // namespace

AudioState read_audio_state(Engine& engine, uint64_t& one_shots_seen) {
    AudioState s;
    const Audio& audio = engine.audio();
    s.paused = audio.paused();
    for (AudioSource* src : engine.FindObjectsOfType<AudioSource>()) {
        if (!src->isActiveAndEnabled() || !src->isPlaying() || src->clip.empty()) continue;
        s.sources.push_back(
            {key_of(src->id()), src->clip, src->volume, src->pitch, src->loop, src->play_count()});
    }
    for (const Audio::OneShot& o : audio.recent_one_shots())
        if (o.number > one_shots_seen) s.one_shots.push_back({o.clip, o.volume});
    // Raised to the engine's total, so a one-shot is reported by one read at most.
    one_shots_seen = std::max(one_shots_seen, audio.one_shots());
    return s;
}

AudioMixer::AudioMixer(int rate, ClipMap clips)
    : rate_(rate > 0 ? rate : 44100), clips_(std::move(clips)) {}

// Fading voices are skipped because a restarted source has two voices under one key: the old one
// fading and the new one.
AudioMixer::Voice* AudioMixer::find(uint64_t key) {
    for (Voice& v : voices_)
        if (!v.one_shot && v.fade_left < 0 && v.key == key) return &v;
    return nullptr;
}

void AudioMixer::apply(const AudioState& state) {
    paused_ = state.paused;
    next_.clear();
    for (Voice& v : voices_)
        v.carried = false;
    for (const SourceState& s : state.sources) {
        Voice v;
        Voice* old = find(s.key);
        if (old && old->play_count == s.play_count) {
            // The copy keeps position and finished, so a clip that has played out stays silent
            // until its play count changes.
            v = *old;
            old->carried = true;
        } else {
            v.key = s.key;
            v.play_count = s.play_count;
        }
        // A source may change its clip while playing; the new clip starts from its beginning.
        auto it = clips_.find(s.clip);
        const Clip* clip = it == clips_.end() ? nullptr : &it->second;
        if (old && old->carried && v.clip != clip) {
            old->carried = false;  // the old clip fades out; the new one starts
            v.position = 0;
            v.finished = false;
        }
        v.clip = clip;
        v.volume = clean_volume(s.volume);
        v.pitch = clean_pitch(s.pitch);
        v.loop = s.loop;
        next_.push_back(v);
    }
    // One-shots play to their end; a source's sound that stopped or restarted fades out.
    const int fade = std::max(1, static_cast<int>(kFadeSeconds * rate_));
    // Carried voices are already in next_, so adding them here would double the sound.
    for (const Voice& v : voices_) {
        if (v.finished) continue;
        if (v.one_shot || v.fade_left >= 0) {
            next_.push_back(v);
        } else if (!v.carried) {
            Voice f = v;
            f.fade_left = fade;
            next_.push_back(f);
        }
    }
    if (!paused_) {
        for (const OneShotState& o : state.one_shots) {
            auto it = clips_.find(o.clip);
            if (it == clips_.end()) continue;
            Voice v;
            v.one_shot = true;
            // Voices point into clips_, which must therefore stay unchanged while they live.
            v.clip = &it->second;
            v.volume = clean_volume(o.volume);
            next_.push_back(v);
        }
    }
    voices_.swap(next_);
}

void AudioMixer::mix(float* out, int count) {
    std::fill(out, out + std::max(count, 0), 0.0f);
    if (paused_) return;
    for (Voice& v : voices_) {
        // An empty clip has no sample to read and would make the loop's fmod divide by zero.
        if (v.finished || !v.clip || v.clip->samples.empty()) continue;
        const std::vector<float>& s = v.clip->samples;
        const double length = double(s.size());
        // Clip samples per output sample: a 22050 clip at pitch 2 on a 44100 output steps by 1.
        const double step = double(v.pitch) * v.clip->rate / rate_;
        const float fade_step = v.volume / std::max(1.0f, kFadeSeconds * float(rate_));
        for (int i = 0; i < count; ++i) {
            const size_t a = static_cast<size_t>(v.position);
            const double frac = v.position - double(a);
            float next = 0;  // past the end: the start again when looped, else silence
            if (a + 1 < s.size())
                next = s[a + 1];
            else if (v.loop)
                next = s[0];
            float gain = v.volume;
            if (v.fade_left >= 0) {
                if (v.fade_left == 0) {
                    v.finished = true;
                    break;
                }
                // The count lives in the voice, so a fade can run on across several calls.
                gain = fade_step * float(v.fade_left--);
            }
            // Linear interpolation: position 2.25 takes 0.75 of sample 2 and 0.25 of sample 3.
            out[i] += gain * float((1 - frac) * s[a] + frac * next);
            v.position += step;
            if (v.position >= length) {
                if (!v.loop) {
                    v.finished = true;
                    break;
                }
                // Keeps the overshoot so the loop does not drift: 100.5 in a clip of 100 samples
                // goes on at 0.5.
                v.position = std::fmod(v.position, length);
            }
        }
    }
    // Limited only after all voices are summed: 0.8 and 0.7 together give 1.
    for (int i = 0; i < count; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

// Counts fading voices too, and those at volume 0.
int AudioMixer::sounding() const {
    if (paused_) return 0;
    int n = 0;
    for (const Voice& v : voices_)
        if (!v.finished && v.clip) ++n;
    return n;
}

}  // namespace platform::window
