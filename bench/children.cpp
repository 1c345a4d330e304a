// Many children of one parent: taken out in the orders that are hard for a list (last first,
// shuffled, re-parented last first) and found by path through that parent ("G/O<k>"), at 1k,
// 10k and 100k children in one run.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"
#include "platform/scene_io/scene_file.h"

namespace {

using platform::Engine;
using platform::GameObject;

struct Pointer : platform::Component {
    platform::Ref<platform::GameObject> target;
    template <class V>
    void fields(V& v) {
        v("target", target);
    }
};
PATROL_COMPONENT(Pointer, t) {}

// "N12": appended, not "N" + std::to_string (a false -Wrestrict at -O3 in GCC 12).
std::string numbered(const char* prefix, int i) {
    std::string s(prefix);
    s += std::to_string(i);
    return s;
}

enum Order { kLastFirst, kShuffled, kReparentLastFirst };

// Taking N children out of one parent: destroyed at once last first, destroyed at once in a
// shuffled order, or moved to another parent last first. The figure is the whole run of N.
void BM_TakeChildrenOut(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto order = static_cast<Order>(state.range(1));
    Engine e;
    std::mt19937 rng(7);
    for (auto _ : state) {
        state.PauseTiming();
        GameObject& parent = e.CreateObject("P");
        GameObject& other = e.CreateObject("Q");
        std::vector<GameObject*> kids;
        kids.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            kids.push_back(&e.CreateObject(numbered("C", i), &parent));
        if (order == kShuffled)
            std::shuffle(kids.begin(), kids.end(), rng);
        else
            std::reverse(kids.begin(), kids.end());
        state.ResumeTiming();
        for (GameObject* k : kids) {
            if (order == kReparentLastFirst)
                k->transform().SetParent(&other.transform());
            else
                e.DestroyImmediate(k);
        }
        state.PauseTiming();
        if (parent.transform().childCount() != 0) state.SkipWithError("children left");
        e.DestroyImmediate(&parent);
        e.DestroyImmediate(&other);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TakeChildrenOut)
    ->ArgsProduct({{1000, 10000, 100000}, {kLastFirst, kShuffled, kReparentLastFirst}})
    ->ArgNames({"n", "order"})
    ->Unit(benchmark::kMillisecond);

// A scene file of one root "G" with N children, each pointing at the next by path ("G/O<k>"):
// built, its references resolved and started. The file is parsed once outside the figure.
void BM_LoadPathsThroughOneParent(benchmark::State& state) {
    namespace fs = std::filesystem;
    const int n = static_cast<int>(state.range(0));
    const fs::path dir =
        fs::temp_directory_path() / ("patrol-bench-children-" + std::to_string(getpid()));
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "Wide.json");
        f << "{\"objects\": [{\"name\": \"G\", \"children\": [\n";
        for (int i = 0; i < n; ++i)
            f << (i ? ",\n" : "") << "{\"name\": \"O" << i
              << "\", \"components\": [{\"type\": \"Pointer\", \"target\": \"G/O" << (i + 1) % n
              << "\"}]}";
        f << "]}]}\n";
    }
    Engine e;
    platform::register_scene_folder(e, dir.string());
    if (std::string err = e.load_scene_now("Wide"); !err.empty()) state.SkipWithError(err.c_str());
    for (auto _ : state) {
        std::string err = e.load_scene_now("Wide");
        if (!err.empty()) state.SkipWithError(err.c_str());
    }
    GameObject* first = e.FindAny("G/O0");
    auto* p = first ? first->GetComponent<Pointer>() : nullptr;
    if (!p || !p->target || p->target->name() != "O1") state.SkipWithError("a reference is wrong");
    fs::remove_all(dir);
}
BENCHMARK(BM_LoadPathsThroughOneParent)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
