// Loading the gameplay scene with the whole town (about a thousand objects of the town's part
// files, the levels and the HUD): read, parse, build, resolve references and start, the first
// time and again; and one frame of a level driven through the town.

#include <benchmark/benchmark.h>

#include <string>

#include "app/game_app.h"
#include "platform/core/engine.h"
#include "platform/services/input.h"
#include "progress/preferences.h"

namespace {

std::unique_ptr<app::GameApp> MakeGame(benchmark::State& state, int level, bool traffic = true) {
    game::Preferences::DropInstanceForTests();
    app::AppOptions options;
    options.fresh = true;
    options.serve_promo = false;
    if (!traffic) options.sets.push_back("world.traffic=false");
    std::string error;
    auto game = app::GameApp::Create(options, error);
    if (!game) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    game::Preferences::Instance().SetLevel(level);
    return game;
}

// The first load of the process reads and parses every file of the scene; later loads of an
// unchanged scene build from what was parsed (registered first, so it runs first).
void BM_LoadGamePlayWithTownFirstTime(benchmark::State& state) {
    auto game = MakeGame(state, 2);
    if (!game) return;
    for (auto _ : state) {
        std::string err = game->engine().load_scene_now("GamePlay");
        if (!err.empty()) state.SkipWithError(err.c_str());
    }
}
BENCHMARK(BM_LoadGamePlayWithTownFirstTime)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LoadGamePlayWithTown(benchmark::State& state) {
    auto game = MakeGame(state, static_cast<int>(state.range(0)));
    if (!game) return;
    platform::Engine& e = game->engine();
    size_t objects = 0;
    for (auto _ : state) {
        std::string err = e.load_scene_now("GamePlay");
        if (!err.empty()) {
            state.SkipWithError(err.c_str());
            break;
        }
        objects = e.all_objects().size();
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_LoadGamePlayWithTown)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// One frame of play in the town: level 2's bus rolling up the avenue, the light bars, figures
// and the physics of every static building; with the town's traffic and passers-by (1) and
// without them (0).
void BM_TownFrame(benchmark::State& state) {
    auto game = MakeGame(state, 2, state.range(0) != 0);
    if (!game) return;
    platform::Engine& e = game->engine();
    std::string err = e.load_scene_now("GamePlay");
    if (!err.empty()) {
        state.SkipWithError(err.c_str());
        return;
    }
    e.frame(0.02);
    e.set_timeScale(1.0f);
    e.input().SetAxis("Vertical", 0.3f);
    for (auto _ : state)
        e.frame(0.02);
}
BENCHMARK(BM_TownFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
