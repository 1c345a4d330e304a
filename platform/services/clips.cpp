/*
 * Keeps one process-wide table from clip name to synthesiser; registration fills it, and each
 * synthesis call makes its samples afresh.
 */
#include "platform/services/clips.h"

#include <cassert>

namespace platform {

namespace {
struct ClipTable {
    std::map<std::string, ClipSynth, std::less<>> synths;
    std::vector<std::string> names;  // first registration first
};
// Built on first use, so registering during static initialisation works.
ClipTable& table() {
    static ClipTable t;
    return t;
}
}  // namespace

void RegisterClip(std::string name, ClipSynth synth) {
    assert(synth && "a clip is registered with its synthesiser");
    ClipTable& t = table();
    // Tested before the map gains the name, so replacing a synthesiser neither repeats nor moves
    // it.
    if (!t.synths.count(name)) t.names.push_back(name);
    t.synths[std::move(name)] = synth;
}

bool IsKnownClip(std::string_view name) {
    return table().synths.find(name) != table().synths.end();
}

const std::vector<std::string>& ClipNames() {
    return table().names;
}

std::optional<Clip> SynthesiseClip(std::string_view name, int rate) {
    if (rate < 8000) return std::nullopt;
    auto it = table().synths.find(name);
    if (it == table().synths.end()) return std::nullopt;
    return it->second(rate);
}

std::map<std::string, Clip, std::less<>> SynthesiseAllClips(int rate) {
    std::map<std::string, Clip, std::less<>> out;
    // At a rate below 8000 each call gives nothing and the map stays empty.
    for (const std::string& n : ClipNames())
        if (auto c = SynthesiseClip(n, rate)) out.emplace(n, std::move(*c));
    return out;
}

}  // namespace platform
