// Drawing in a window, offscreen (SDL's offscreen driver, EGL on Mesa's software renderer, two
// rasteriser threads unless LP_NUM_THREADS says otherwise):
//   * a frame of level 2 while the bus drives to its stops, at 1280x720 (median, 95th percentile,
//     the first frame and the worst after the first second; engine frame and drawing, GL
//     finished), with and without the physics debug view, and with the town's traffic switched
//     off (world.traffic false) for the side-by-side figure, with the process's peak memory;
//   * a frame of each level's opening view (its own camera, the first seconds after the briefing
//     closes), at 1280x720, with the renderers drawn; the busiest level sets the figure;
//   * CPU time to build and submit a frame of 2,000 renderers (draw list alone, and with the GL
//     calls); run it once more with GALLIUM_NOOP=1 for the figure without llvmpipe's vertex work;
//   * start of `patrol window` (and of `patrol-window window`) to its first drawn frame, with the
//     child's peak memory;
//   * the peak memory of 5,000 frames from the first scene.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_app.h"
#include "app/scenario.h"
#include "platform/core/engine.h"
#include "platform/render/mesh_library.h"
#include "platform/render/render.h"
#include "platform/services/settings.h"
#include "platform/window/draw_list.h"
#include "platform/window/window.h"
#include "platform/world/camera.h"
#include "progress/preferences.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

// The frames after the first second of them.
std::vector<double> after_first_second(const std::vector<double>& frames) {
    double elapsed = 0;
    size_t i = 0;
    while (i < frames.size() && elapsed < 1000)
        elapsed += frames[i++];
    return {frames.begin() + static_cast<ptrdiff_t>(i), frames.end()};
}

double peak_mb(int who) {
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

std::unique_ptr<platform::window::Window> open(platform::Engine& e, const std::string& assets,
                                               benchmark::State& state) {
    platform::window::WindowOptions wo;
    wo.scripted = true;
    wo.assets_dir = assets;
    std::string error;
    auto w = platform::window::Window::Open(e, wo, error);
    if (!w) state.SkipWithError(error.c_str());
    return w;
}

// A level of the gameplay scene in an offscreen window, played by a scenario runner whose every
// frame is drawn, finished and timed.
struct LevelInWindow {
    std::unique_ptr<app::GameApp> game;
    std::unique_ptr<platform::window::Window> window;
    std::vector<double> frames;  // milliseconds each, of the last run
    Clock::time_point last;
    std::ostringstream out;
    std::unique_ptr<app::ScenarioRunner> runner;

    // False, with the benchmark skipped for the reason, when the game or the window cannot start.
    bool start(benchmark::State& state, int level, bool debug_view, bool traffic = true) {
        game::Preferences::DropInstanceForTests();
        app::AppOptions ao;
        ao.fresh = true;
        ao.keep_storage_in_memory = true;
        ao.serve_promo = false;
        std::string error;
        game = app::GameApp::Create(ao, error);
        if (!game) {
            state.SkipWithError(error.c_str());
            return false;
        }
        game->engine().settings().Set("render.debug_colliders", debug_view ? "true" : "false");
        game->engine().settings().Set("world.traffic", traffic ? "true" : "false");
        window = open(game->engine(), game->assets_dir(), state);
        if (!window) return false;
        game::Preferences::Instance().SetLevel(level);
        game::Preferences::Instance().SetLevelUnlock(level);
        game->engine().load_scene_now("GamePlay");
        app::RunOptions ro;
        ro.print_log = false;
        ro.after_frame = [this] {
            window->Present();
            window->Finish();
            auto now = Clock::now();
            frames.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = Clock::now();
        };
        runner = std::make_unique<app::ScenarioRunner>(out, ro);
        return true;
    }
    void run(const char* steps) {
        frames.clear();
        last = Clock::now();
        runner->RunSteps(*game, app::Json::parse(steps), "bench");
    }
};

void BM_Level2DrivingFrame(benchmark::State& state) {
    LevelInWindow l;
    if (!l.start(state, 2, state.range(0) != 0, state.range(1) != 0)) return;
    for (auto _ : state)
        l.run(R"([
            {"call": "MissionUI", "component": "MissionUI", "handler": "btnCloseBriefing"},
            {"drive": "Bus", "to": "L2Stop1", "timeout": 60},
            {"drive": "Bus", "to": "L2Stop2", "timeout": 60}])");
    state.counters["frames"] = static_cast<double>(l.frames.size());
    state.counters["median_ms"] = median(l.frames);
    state.counters["p95_ms"] = percentile(l.frames, 0.95);
    state.counters["first_ms"] = l.frames.empty() ? 0 : l.frames.front();
    state.counters["worst_after_1s_ms"] = percentile(after_first_second(l.frames), 1.0);
    state.counters["peak_MB"] = peak_mb(RUSAGE_SELF);
}
BENCHMARK(BM_Level2DrivingFrame)
    ->Args({0, 1})
    ->Args({0, 0})
    ->Args({1, 1})
    ->ArgNames({"debug_view", "traffic"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The first two seconds of play of one level, in the view its own camera gives after the
// briefing closes: every frame is the engine's frame, the drawing and GL finishing.
void BM_LevelViewFrame(benchmark::State& state) {
    LevelInWindow l;
    if (!l.start(state, static_cast<int>(state.range(0)), false)) return;
    l.run(R"([{"call": "MissionUI", "component": "MissionUI", "handler": "btnCloseBriefing"},
              {"frames": 10}])");
    for (auto _ : state)
        l.run(R"([{"frames": 120}])");
    state.counters["median_ms"] = median(l.frames);
    platform::MeshLibrary lib;
    platform::window::DrawListBuilder builder(lib);
    platform::window::DrawList list;
    builder.Build(l.game->engine(), {}, list);
    state.counters["renderers"] = static_cast<double>(list.renderers);
}
BENCHMARK(BM_LevelViewFrame)
    ->DenseRange(1, 10)
    ->ArgName("level")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 2,000 renderers in a grid in front of the camera and four materials: five stock meshes, or
// cubes alone (`cubes`, as the bare GL program of the figures draws).
void fill(platform::Engine& e, bool cubes = false) {
    auto& cam = e.CreateObject("Main Camera");
    cam.set_tag(platform::Camera::kMainCameraTag);
    cam.AddComponent<platform::Camera>();
    cam.transform().set_position({0, 30, -60});
    cam.transform().set_eulerAngles({25, 0, 0});
    std::vector<platform::Material*> mats;
    for (int i = 0; i < 4; ++i) {
        auto* m = e.CreateObject("M" + std::to_string(i)).AddComponent<platform::Material>();
        m->color = {0.3f + 0.15f * i, 0.5f, 0.7f, 1};
        mats.push_back(m);
    }
    const char* meshes[] = {"Cube", "Sphere", "Cylinder", "Capsule", "Cube"};
    for (int i = 0; i < 2000; ++i) {
        std::string name = "R";  // built up in place, as GCC's -O3 warns of "R" + to_string
        name += std::to_string(i);
        auto& o = e.CreateObject(name);
        o.transform().set_position(
            {static_cast<float>(i % 50) * 2 - 50, 0, static_cast<float>(i / 50) * 2});
        auto* r = o.AddComponent<platform::MeshRenderer>();
        r->mesh = cubes ? "Cube" : meshes[i % 5];
        r->sharedMaterial = mats[static_cast<size_t>(i % 4)];
    }
}

void BM_BuildDrawList2000(benchmark::State& state) {
    platform::Engine e;
    fill(e);
    platform::MeshLibrary lib;
    platform::window::DrawListBuilder builder(lib);
    platform::window::DrawList list;
    for (auto _ : state) {
        builder.Build(e, {}, list);
        benchmark::DoNotOptimize(list.batches.data());
    }
    state.counters["instances"] = static_cast<double>(list.instance_count());
}
BENCHMARK(BM_BuildDrawList2000)->Unit(benchmark::kMicrosecond);

// CPU time of the calling thread to build and submit a frame: the draw list, the instance upload
// and the GL calls (and the GUI's pass). What else that holds depends on the driver, named in the
// label: under llvmpipe the driver's vertex work (shading vertices, binning triangles) runs inside
// the draw calls on this thread, as a GPU's would not; with GALLIUM_NOOP=1 Mesa keeps its GL API
// work and throws the drawing away, which leaves our side and the API's cost.
void BM_Submit2000(benchmark::State& state) {
    platform::Engine e;
    fill(e, state.range(0) == 1);
    auto window = open(e, app::default_assets_dir(), state);
    if (!window) return;
    const char* noop = std::getenv("GALLIUM_NOOP");
    state.SetLabel(noop && *noop && std::string(noop) != "0" ? "GALLIUM_NOOP: our side and GL's API"
                                                             : "llvmpipe: with its vertex work");
    window->Render();
    window->Finish();
    for (auto _ : state) {
        window->Render();  // CPU time: draw list, uploads and GL calls, not the rasteriser's wait
        state.PauseTiming();
        window->Finish();
        state.ResumeTiming();
    }
    platform::MeshLibrary lib;
    platform::window::DrawListBuilder builder(lib);
    platform::window::DrawList list;
    builder.Build(e, {}, list);
    size_t draws = 0;
    for (const auto& b : list.batches)
        draws += b.instances.empty() ? 0 : 1;
    state.counters["draw_calls"] = static_cast<double>(draws);
}
BENCHMARK(BM_Submit2000)->Arg(0)->Arg(1)->ArgName("cubes_only")->Unit(benchmark::kMicrosecond);

// A whole frame of 2,000 lit, instanced renderers at 1280x720: drawn and finished.
void BM_Frame2000(benchmark::State& state) {
    platform::Engine e;
    fill(e, state.range(0) == 1);
    auto window = open(e, app::default_assets_dir(), state);
    if (!window) return;
    std::vector<double> frames;
    for (auto _ : state) {
        auto start = Clock::now();
        window->Present();
        window->Finish();
        frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    state.counters["median_ms"] = median(frames);
}
BENCHMARK(BM_Frame2000)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("cubes_only")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Runs `program window --fresh --quit-after-frames FRAMES` offscreen; false when it fails. The
// child's peak memory goes into `peak_mb`.
bool run_window(const char* program, int frames, double& peak_mb) {
    const std::string count = std::to_string(frames);
    pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(program, program, "window", "--fresh", "--quit-after-frames", count.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage u{};
    wait4(pid, &status, 0, &u);
    peak_mb = std::max(peak_mb, static_cast<double>(u.ru_maxrss) / 1024.0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// From `patrol window` (which hands the command line to the window program) or from
// `patrol-window window` itself.
void BM_WindowStartToFirstFrame(benchmark::State& state) {
    const char* program = state.range(0) ? PATROL_WINDOW_EXE : PATROL_EXE;
    double peak = 0;
    for (auto _ : state) {
        if (!run_window(program, 1, peak)) {
            state.SkipWithError("patrol window failed");
            break;
        }
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_WindowStartToFirstFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("window_program")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

// Memory over a long run: 5,000 frames from the first scene (the splash, then the main menu),
// offscreen, where nothing but the game itself keeps frames from piling up in the driver.
void BM_OffscreenFramesPeakMemory(benchmark::State& state) {
    double peak = 0;
    for (auto _ : state) {
        if (!run_window(PATROL_WINDOW_EXE, static_cast<int>(state.range(0)), peak)) {
            state.SkipWithError("patrol-window failed");
            break;
        }
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_OffscreenFramesPeakMemory)
    ->Arg(5000)
    ->ArgName("frames")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Two rasteriser threads unless the caller asks otherwise (LP_NUM_THREADS= for all cores).
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
