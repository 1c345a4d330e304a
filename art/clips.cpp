// The game's sound clips, synthesised in code at start-up, so that no sound file ships: mono
// samples in -1..1 at the rate the audio output asks for.
//
//   "click"           a short tick for buttons (about 40 ms); what a taken button tap plays
//   "engine"          a looping engine hum (1 s; the source's pitch follows the speed)
//   "siren"           a looping wail rising and falling (2 s)
//   "level_complete"  a rising four-note fanfare (under 2 s, so the audio pause after a
//                     completion does not cut it)
//   "game_over"       a falling three-note phrase (about 1.5 s)
//
// The looping clips join their end to their start without a step.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "platform/services/clips.h"
#include "platform/ui/ui.h"

namespace game {

namespace {

using platform::Clip;

constexpr double kTwoPi = 2 * std::numbers::pi;

// A steady sine with a few harmonics, `level` at its peak.
double tone(double phase, double level) {
    return level * (std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.15 * std::sin(3 * phase)) /
           1.5;
}

// Attack and release in seconds, linear; 1 in between.
double envelope(double t, double length, double attack, double release) {
    if (t < attack) return t / attack;
    if (t > length - release) return std::fmax(0.0, (length - t) / release);
    return 1;
}

Clip make(int rate, double seconds) {
    Clip c;
    c.rate = rate;
    c.samples.assign(static_cast<size_t>(std::lround(seconds * rate)), 0.0f);
    return c;
}

Clip click(int rate) {
    Clip c = make(rate, 0.04);
    uint32_t noise = 0x9e3779b9u;  // a fixed seed: the clip is the same on every start
    for (size_t i = 0; i < c.samples.size(); ++i) {
        const double t = double(i) / rate;
        noise = noise * 1664525u + 1013904223u;
        const double n = double(noise >> 8) / double(1u << 24) * 2 - 1;
        const double decay = std::exp(-t / 0.006);
        c.samples[i] = float(0.7 * decay * (0.75 * std::sin(kTwoPi * 1800 * t) + 0.25 * n));
    }
    return c;
}

// Every frequency is a whole number of cycles per second, so one second loops without a step.
Clip engine(int rate) {
    Clip c = make(rate, 1.0);
    for (size_t i = 0; i < c.samples.size(); ++i) {
        const double t = double(i) / rate;
        const double throb = 0.8 + 0.2 * std::sin(kTwoPi * 6 * t);
        const double v = std::sin(kTwoPi * 55 * t) + 0.6 * std::sin(kTwoPi * 110 * t) +
                         0.35 * std::sin(kTwoPi * 165 * t) + 0.2 * std::sin(kTwoPi * 220 * t);
        c.samples[i] = float(0.3 * throb * v / 2.15);
    }
    return c;
}

// The frequency swings 650..1150 Hz over the loop; the phase gathers a whole number of cycles.
Clip siren(int rate) {
    const double period = 2.0, mid = 900, swing = 250;
    Clip c = make(rate, period);
    for (size_t i = 0; i < c.samples.size(); ++i) {
        const double t = double(i) / rate;
        const double phase =
            kTwoPi * (mid * t - swing * period / kTwoPi * std::cos(kTwoPi * t / period)) +
            swing * period;  // a constant: starts the sweep where the loop ends
        c.samples[i] = float(tone(phase, 0.3));
    }
    return c;
}

struct Note {
    double start, length, hz;
};

Clip phrase(int rate, const std::vector<Note>& notes, double level) {
    double end = 0;
    for (const Note& n : notes)
        end = std::fmax(end, n.start + n.length);
    Clip c = make(rate, end);
    for (const Note& n : notes) {
        const size_t first = static_cast<size_t>(std::lround(n.start * rate));
        const size_t count = static_cast<size_t>(std::lround(n.length * rate));
        for (size_t k = 0; k < count && first + k < c.samples.size(); ++k) {
            const double t = double(k) / rate;
            const double env = envelope(t, n.length, 0.01, std::fmin(0.25, n.length / 2)) *
                               std::exp(-t / (n.length * 1.5));
            c.samples[first + k] += float(env * tone(kTwoPi * n.hz * t, level));
        }
    }
    return c;
}

Clip level_complete(int rate) {
    // C5 E5 G5, then C6 held.
    return phrase(
        rate,
        {{0.0, 0.16, 523.25}, {0.15, 0.16, 659.25}, {0.30, 0.16, 783.99}, {0.45, 0.9, 1046.5}},
        0.45);
}

Clip game_over(int rate) {
    // G4 E4 C4, the last one long and low.
    return phrase(rate, {{0.0, 0.3, 392.0}, {0.3, 0.3, 329.63}, {0.6, 0.9, 261.63}}, 0.45);
}

const bool registered = [] {
    platform::RegisterClip("click", click);
    platform::RegisterClip("engine", engine);
    platform::RegisterClip("siren", siren);
    platform::RegisterClip("level_complete", level_complete);
    platform::RegisterClip("game_over", game_over);
    platform::Button::SetTapClip("click");
    return true;
}();

}  // namespace

}  // namespace game
