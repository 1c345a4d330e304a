// The sound's costs: making the clips at start-up, mixing one device buffer on the audio thread,
// and reading the sound state of the gameplay scene on the game thread after each frame (what
// AudioOutput::update does besides a short lock).

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/game_app.h"
#include "platform/core/engine.h"
#include "platform/services/audio.h"
#include "platform/window/audio_mixer.h"
#include "progress/preferences.h"

namespace {

using namespace platform::window;

// Every clip, as the output makes them when it opens (part of the window's start-up).
void BM_SynthesiseClips(benchmark::State& state) {
    for (auto _ : state) {
        auto clips = platform::SynthesiseAllClips(44100);
        benchmark::DoNotOptimize(clips);
    }
}
BENCHMARK(BM_SynthesiseClips)->Unit(benchmark::kMillisecond);

// One buffer of 1024 samples at 44.1 kHz (23 ms of sound) with N looping voices at odd pitches.
void BM_MixBuffer(benchmark::State& state) {
    const int voices = static_cast<int>(state.range(0));
    AudioMixer mixer(44100, platform::SynthesiseAllClips(44100));
    AudioState s;
    for (int i = 0; i < voices; ++i)
        s.sources.push_back(
            {uint64_t(i + 1), i % 2 ? "siren" : "engine", 0.5f, 0.7f + 0.13f * float(i), true, 1});
    mixer.apply(s);
    std::vector<float> out(1024);
    for (auto _ : state) {
        mixer.mix(out.data(), int(out.size()));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MixBuffer)->Arg(1)->Arg(4)->Arg(16)->Unit(benchmark::kMicrosecond);

// The gameplay scene of level 1 (cars with engines and sirens, every object of the town).
void BM_ReadGameplayState(benchmark::State& state) {
    game::Preferences::DropInstanceForTests();
    app::AppOptions options;
    options.fresh = true;
    options.serve_promo = false;
    std::string error;
    auto game = app::GameApp::Create(options, error);
    if (!game) {
        state.SkipWithError(error.c_str());
        return;
    }
    platform::Engine& e = game->engine();
    error = e.load_scene_now("GamePlay");
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    e.frames(3);
    uint64_t seen = 0;
    size_t sources = 0;
    for (auto _ : state) {
        AudioState s = read_audio_state(e, seen);
        sources = s.sources.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["sources"] = double(sources);
    state.counters["objects"] = double(e.all_objects().size());
}
BENCHMARK(BM_ReadGameplayState)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
