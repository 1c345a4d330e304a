// The frame loop's own costs: per-component calls, timed routines, repeating calls, scene loads
// and the executable's start.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/scene_io/scene_file.h"

extern char** environ;

namespace {

using platform::Engine;
using platform::Routine;

struct Ticker : platform::Component {
    int ticks = 0;
    float speed = 1;
    platform::Ref<platform::GameObject> target;
    void Update() override { ++ticks; }
    template <class V>
    void fields(V& v) {
        v("speed", speed);
        v("target", target);
    }
    Routine wait_long() { co_await platform::wait_seconds(1e9); }
    Routine every_frame() {
        for (;;)
            co_await platform::next_frame();
    }
    Routine zero_waits() {
        for (;;)
            co_await platform::wait_seconds(0);
    }
    Routine frame_waits() {
        for (;;)
            co_await platform::wait_seconds(0.02);
    }
};
PATROL_COMPONENT(Ticker, t) {}

// Update on 10,000 components: the figure is the cost per component per frame.
void BM_UpdatePerComponent(benchmark::State& state) {
    Engine e;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i)
        e.CreateObject("T" + std::to_string(i)).AddComponent<Ticker>();
    e.frame(0.02);
    for (auto _ : state)
        e.frame(0.02);
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdatePerComponent)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Starting one routine that then waits (the eager first step, adoption, the wake queue).
void BM_RoutineStart(benchmark::State& state) {
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Ticker>();
    int started = 0;
    for (auto _ : state) {
        t->StartCoroutine(t->wait_long());
        if (++started == 10000) {
            state.PauseTiming();
            t->StopAllCoroutines();
            started = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_RoutineStart);

// A frame while N routines wait for a time far off: must not grow with N.
void BM_FrameWhileRoutinesWait(benchmark::State& state) {
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Ticker>();
    for (int i = 0; i < state.range(0); ++i)
        t->StartCoroutine(t->wait_long());
    for (auto _ : state)
        e.frame(0.02);
}
BENCHMARK(BM_FrameWhileRoutinesWait)->Arg(100)->Arg(10000)->Arg(100000);

// Resuming: 10,000 routines that each wait one frame, every frame; the figure is per resume.
void BM_RoutineResume(benchmark::State& state) {
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Ticker>();
    const int n = 10000;
    for (int i = 0; i < n; ++i)
        t->StartCoroutine(state.range(0) == 0   ? t->every_frame()
                          : state.range(0) == 1 ? t->zero_waits()
                                                : t->frame_waits());
    e.frame(0.02);
    for (auto _ : state)
        e.frame(0.02);
    state.counters["ns_per_resume"] = benchmark::Counter(
        n, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// timed:0 next_frame(), timed:1 wait_seconds(0), timed:2 wait_seconds(one frame) through the
// wake queue.
BENCHMARK(BM_RoutineResume)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgNames({"timed"})
    ->Unit(benchmark::kMicrosecond);

// 10,000 repeating calls with periods between 0.1 and 1 s, averaged over many frames.
void BM_RepeatingCalls(benchmark::State& state) {
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Ticker>();
    long calls = 0;
    for (int i = 0; i < 10000; ++i) {
        float period = 0.1f + 0.9f * static_cast<float>(i % 1000) / 999.0f;
        t->InvokeRepeating([&calls] { ++calls; }, period, period);
    }
    for (auto _ : state)
        e.frame(0.02);
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_RepeatingCalls)->Unit(benchmark::kMicrosecond);

// A scene file of 1,000 objects (each with a component, a field and a reference), read, parsed,
// built, resolved and started.
void BM_LoadSceneFile(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("patrol-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "Big.json");
        f << "{\"objects\": [\n";
        for (int i = 0; i < 1000; ++i) {
            f << (i ? ",\n" : "") << "{\"name\": \"O" << i << "\", \"position\": [" << i
              << ", 0, 1], \"tag\": \"Untagged\", \"components\": [{\"type\": \"Ticker\", "
              << "\"speed\": 2.5, \"target\": \"O" << (i + 1) % 1000 << "\"}]}";
        }
        f << "]}\n";
    }
    Engine e;
    platform::register_scene_folder(e, dir.string());
    for (auto _ : state) {
        std::string err = e.load_scene_now("Big");
        if (!err.empty()) state.SkipWithError(err.c_str());
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_LoadSceneFile)->Unit(benchmark::kMillisecond);

// The executable from exec to the end of its first frame: a one-frame scenario of the first
// scene, on a data folder that already holds a progress database (as on every start but the
// first).
void BM_ExecutableStart(benchmark::State& state) {
    namespace fs = std::filesystem;
    fs::path file =
        fs::temp_directory_path() / ("patrol-bench-" + std::to_string(getpid()) + ".json");
    std::ofstream(file) << R"({"steps": [{"frames": 1}]})";
    std::string exe = PATROL_EXE;
    std::string path = file.string();
    fs::path data = fs::temp_directory_path() / ("patrol-bench-data-" + std::to_string(getpid()));
    std::string data_dir = data.string();
    std::string first_run = exe + " run --data-dir " + data_dir + " " + path + " > /dev/null";
    if (std::system(first_run.c_str()) != 0) state.SkipWithError("the first run failed");
    for (auto _ : state) {
        pid_t pid;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        char* argv[] = {exe.data(),
                        const_cast<char*>("run"),
                        const_cast<char*>("--data-dir"),
                        data_dir.data(),
                        path.data(),
                        nullptr};
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("cannot start the executable");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
        posix_spawn_file_actions_destroy(&actions);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the one-frame scenario failed");
            break;
        }
    }
    fs::remove(file);
    fs::remove_all(data);
}
BENCHMARK(BM_ExecutableStart)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
