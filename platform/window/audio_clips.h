#pragma once
// The game's sound clips, synthesised in code at start-up, so that no sound file ships: mono
// samples in -1..1 at a rate the caller picks.
//
//   "click"           a short tick for buttons (about 40 ms)
//   "engine"          a looping engine hum (1 s; the source's pitch follows the speed)
//   "siren"           a looping wail rising and falling (2 s)
//   "level_complete"  a rising four-note fanfare (under 2 s, so the audio pause after a
//                     completion does not cut it)
//   "game_over"       a falling three-note phrase (about 1.5 s)
//
// The looping clips join their end to their start without a step.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::window {

struct Clip {
    int rate = 44100;            // samples per second
    std::vector<float> samples;  // mono, -1..1
    double seconds() const { return rate > 0 ? double(samples.size()) / rate : 0; }
};

// The names of the clips synthesise_clip knows, in the order above.
const std::vector<std::string>& clip_names();
// One clip by name at `rate` samples per second; empty for an unknown name or a rate below 8000.
std::optional<Clip> synthesise_clip(std::string_view name, int rate);
// Every clip of clip_names().
std::map<std::string, Clip, std::less<>> synthesise_all_clips(int rate);

}  // namespace platform::window
