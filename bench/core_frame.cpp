// The frame loop's own costs: per-component calls, starting and ending timed routines, scene
// loads and the executable's start. The scheduler's frames (waits, resumes, repeating calls) are
// in scheduler.cpp.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/scene_io/scene_file.h"
#include "tests/support/numbered.h"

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
    Routine wait_once(double seconds) { co_await platform::wait_seconds(seconds); }
    Routine one_frame() { co_await platform::next_frame(); }
};
PATROL_COMPONENT(Ticker, t) {}

constexpr double kFrame = 1.0 / 60.0;

// Peak resident memory of the process so far, in MB.
double peak_rss_mb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Update on N components: the figure is the cost per component per frame.
void BM_UpdatePerComponent(benchmark::State& state) {
    Engine e;
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) {
        e.CreateObject(test_support::Numbered("T", i)).AddComponent<Ticker>();
    }
    e.frame(0.02);
    for (auto _ : state)
        e.frame(0.02);
    state.counters["ns_per_component"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdatePerComponent)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Starting one routine whose wait is spread over one second (the eager first step, adoption, the
// wake queue); every 10,000 starts they are all stopped again. The wake entries of stopped
// routines must not pile up: compare peak_rss_MB of a short and a ten times longer run.
void BM_RoutineStart(benchmark::State& state) {
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Ticker>();
    int started = 0;
    size_t most_entries = 0;
    for (auto _ : state) {
        t->StartCoroutine(t->wait_once(static_cast<double>(started % 1000 + 1) / 1000.0));
        if (++started == 10000) {
            state.PauseTiming();
            most_entries = std::max(most_entries, e.scheduler().routine_wake_entries());
            t->StopAllCoroutines();
            started = 0;
            state.ResumeTiming();
        }
    }
    // At most 10,000 live: the wake queue should never have held more than twice that.
    state.counters["most_wake_entries"] =
        static_cast<double>(std::max(most_entries, e.scheduler().routine_wake_entries()));
    state.counters["peak_rss_MB"] = peak_rss_mb();
}
BENCHMARK(BM_RoutineStart);

// The frame in which N routines of one component end: by themselves after one frame (stop:0),
// or stopped one by one in the order they were started (stop:1).
void BM_DrainRoutines(benchmark::State& state) {
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Ticker>();
    const int n = static_cast<int>(state.range(0));
    const bool stop = state.range(1) != 0;
    std::vector<platform::RoutineId> ids(static_cast<size_t>(n));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i)
            ids[static_cast<size_t>(i)] = t->StartCoroutine(t->one_frame());
        state.ResumeTiming();
        if (stop) {
            for (auto id : ids)
                t->StopCoroutine(id);
        } else {
            e.frame(kFrame);
        }
        if (e.scheduler().waiting_routines() != 0) state.SkipWithError("routines left");
    }
}
BENCHMARK(BM_DrainRoutines)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"n", "stop"})
    ->Unit(benchmark::kMicrosecond);

// The frame in which N one-shot Invoke calls of one component fire (and are released).
void BM_DrainInvokes(benchmark::State& state) {
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Ticker>();
    const int n = static_cast<int>(state.range(0));
    long calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i)
            t->Invoke([&calls] { ++calls; }, 0.001f);
        state.ResumeTiming();
        e.frame(kFrame);
    }
    if (calls != n * static_cast<long>(state.iterations())) state.SkipWithError("calls missed");
}
BENCHMARK(BM_DrainInvokes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Unloading a scene of N root objects, each with a component that updates.
void BM_UnloadRoots(benchmark::State& state) {
    Engine e;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < n; ++i)
            e.CreateObject("R").AddComponent<Ticker>();
        state.ResumeTiming();
        e.unload_scene();
    }
}
BENCHMARK(BM_UnloadRoots)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Destroying at once one object with N children, each with a component that updates: the
// children are taken out of their parent's list from the front, one by one.
void BM_DestroyParentOfChildren(benchmark::State& state) {
    Engine e;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        platform::GameObject& parent = e.CreateObject("P");
        for (int i = 0; i < n; ++i)
            e.CreateObject("C", &parent).AddComponent<Ticker>();
        state.ResumeTiming();
        e.DestroyImmediate(&parent);
    }
    if (!e.all_objects().empty()) state.SkipWithError("objects left");
}
BENCHMARK(BM_DestroyParentOfChildren)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

// A scene file of N objects, each with a component and a field, and with refs:1 a reference to
// another object of the file: built, resolved and started (the previous copy is unloaded first,
// inside the figure). The file is read and parsed by a first load outside the figure, as the game
// parses a scene file once: inside it, that one parse fell into the first of a handful of
// iterations at 100k and was spread over hundreds at 1k, so the sizes were not comparable.
void BM_LoadSceneFile(benchmark::State& state) {
    namespace fs = std::filesystem;
    const int n = static_cast<int>(state.range(0));
    const bool refs = state.range(1) != 0;
    fs::path dir = fs::temp_directory_path() / ("patrol-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "Big.json");
        f << "{\"objects\": [\n";
        for (int i = 0; i < n; ++i) {
            f << (i ? ",\n" : "") << "{\"name\": \"O" << i << "\", \"position\": [" << i
              << ", 0, 1], \"tag\": \"Untagged\", \"components\": [{\"type\": \"Ticker\", "
              << "\"speed\": 2.5";
            if (refs) f << ", \"target\": \"O" << (i + 1) % n << "\"";
            f << "}]}";
        }
        f << "]}\n";
    }
    Engine e;
    platform::register_scene_folder(e, dir.string());
    std::string first = e.load_scene_now("Big");
    if (!first.empty()) state.SkipWithError(first.c_str());
    for (auto _ : state) {
        std::string err = e.load_scene_now("Big");
        if (!err.empty()) state.SkipWithError(err.c_str());
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_LoadSceneFile)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"n", "refs"})
    ->Unit(benchmark::kMillisecond);

// Finding an object by path among N objects (a tree of groups of 100, half of the names borne by
// one object only), as a scenario's conditions do every frame: a unique first name, and one
// borne by every group.
void BM_FindByPath(benchmark::State& state) {
    Engine e;
    const int n = static_cast<int>(state.range(0));
    const bool shared = state.range(1) != 0;
    platform::GameObject* group = nullptr;
    for (int i = 0; i < n; ++i) {
        if (i % 100 == 0) {
            group = &e.CreateObject(test_support::Numbered("G", i / 100));
            e.CreateObject("Panel", group);
        }
        e.CreateObject(i % 2 ? std::string("Item") : test_support::Numbered("O", i), group);
    }
    const std::string last_group = test_support::Numbered("G", (n - 1) / 100);
    const std::string path = shared ? "Panel" : last_group + "/Item";
    int matches = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(e.FindAny(path, &matches));
    if (matches != (shared ? (n + 99) / 100 : 1)) state.SkipWithError("wrong match count");
}
BENCHMARK(BM_FindByPath)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"n", "shared"})
    ->Unit(benchmark::kMicrosecond);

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
