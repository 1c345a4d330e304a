// The whole game played by its autoplay, front end and ten levels, on a fresh data folder: wall
// time against the game time it covers, and the process's peak memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <sstream>
#include <string>

#include "app/autoplay.h"
#include "app/game_app.h"
#include "platform/core/engine.h"
#include "progress/preferences.h"

namespace {

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // Linux reports kilobytes
}

void BM_AutoplayWholeGame(benchmark::State& state) {
    double game_seconds = 0, completed = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        game::Preferences::DropInstanceForTests();
        app::AppOptions options;
        options.fresh = true;
        std::string error;
        auto game = app::GameApp::Create(options, error);
        if (!game) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::ostringstream out;
        state.ResumeTiming();
        app::AutoplayResult result = app::RunAutoplay(*game, 0, out);
        state.PauseTiming();
        game_seconds += game->engine().time();
        frames += game->engine().frame_count();
        completed = 0;
        for (const auto& l : result.levels)
            completed += l.ending == "completed" ? 1 : 0;
        game.reset();
        state.ResumeTiming();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["game_s"] = game_seconds / iterations;
    state.counters["frames"] = static_cast<double>(frames) / iterations;
    // Game seconds per wall second: the speed-up over real time.
    state.counters["x_realtime"] = benchmark::Counter(game_seconds, benchmark::Counter::kIsRate);
    state.counters["levels_completed"] = completed;
    state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_AutoplayWholeGame)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
