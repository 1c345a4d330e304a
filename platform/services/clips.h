#pragma once
// Sound clips by name. Audio sources and one-shots name a clip; the game registers, at start, a
// synthesiser for each name it uses (no sound file ships), and an audio back end makes the clips
// at its own rate when it opens. A name nobody registered is a lint problem and plays as silence.
//
//     Clip chime(int rate) { ... }
//     RegisterClip("chime", chime);

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct Clip {
    int rate = 44100;            // samples per second
    std::vector<float> samples;  // mono, -1..1
    double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0; }
};

// Makes a clip at `rate` samples per second (8000 or more).
using ClipSynth = Clip (*)(int rate);

// Registers (or replaces) the synthesiser of `name`.
void RegisterClip(std::string name, ClipSynth synth);
bool IsKnownClip(std::string_view name);
// The registered names, in the order they were first registered.
const std::vector<std::string>& ClipNames();
// One clip by name at `rate`; empty for a name nobody registered or a rate below 8000.
std::optional<Clip> SynthesiseClip(std::string_view name, int rate);
// Every registered clip.
std::map<std::string, Clip, std::less<>> SynthesiseAllClips(int rate);

}  // namespace platform
