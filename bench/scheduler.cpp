// The scheduler of timed routines and repeating calls, through the public API only, so that the
// same source builds against older commits and the figures compare side by side: a frame while
// many routines wait, timed resumes through the wake queue, repeating calls, and routines whose
// waits are drawn at random (at 1k, 10k and 100k in one run).

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/core/engine.h"
#include "platform/scene_io/register.h"

namespace {

using platform::Engine;
using platform::Routine;

constexpr double kFrame = 1.0 / 60.0;

struct Waiter : platform::Component {
    long resumes = 0;
    // First due after `phase`, then every `period`: counts its resumes.
    Routine periodic(double phase, double period) {
        co_await platform::wait_seconds(phase);
        for (;;) {
            ++resumes;
            co_await platform::wait_seconds(period);
        }
    }
    Routine every_frame() {
        for (;;) {
            ++resumes;
            co_await platform::next_frame();
        }
    }
    Routine zero_waits() {
        for (;;) {
            ++resumes;
            co_await platform::wait_seconds(0);
        }
    }
    // Waits of random length, each drawn afresh, up to `longest` seconds.
    Routine random_waits(std::mt19937* rng, double longest) {
        std::uniform_real_distribution<double> wait(0.0, longest);
        for (;;) {
            co_await platform::wait_seconds(wait(*rng));
            ++resumes;
        }
    }
    // One wait, then the end.
    Routine wait_once(double seconds) {
        co_await platform::wait_seconds(seconds);
        ++resumes;
    }
};
PATROL_COMPONENT(Waiter, t) {}

// A 1/60 s frame of one object with nothing scheduled: what every frame costs before the first
// routine.
void BM_EmptyFrame(benchmark::State& state) {
    Engine e;
    e.CreateObject("T").AddComponent<Waiter>();
    e.frames(120, kFrame);
    for (auto _ : state)
        e.frame(kFrame);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// A 1/60 s frame while N routines wait one second each, their waits spread over that second:
// about N/60 of them come due every frame and wait again.
void BM_FrameWhileRoutinesWait(benchmark::State& state) {
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Waiter>();
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i)
        t->StartCoroutine(t->periodic(static_cast<double>(i + 1) / n, 1.0));
    e.frames(120, kFrame);
    t->resumes = 0;
    for (auto _ : state)
        e.frame(kFrame);
    state.counters["resumes_per_frame"] = benchmark::Counter(
        static_cast<double>(t->resumes) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FrameWhileRoutinesWait)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond);

// Resuming 10,000 routines with 1/60 s frames; the figure is per resume (counted).
//   wait:0 next_frame()        wait:1 wait_seconds(0) (also the next frame)
//   wait:2 wait_seconds(3/60)  a third of them due each frame
//   wait:3 wait_seconds(1.5)   a long wait: further ahead than the near waits
void BM_RoutineResume(benchmark::State& state) {
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Waiter>();
    const int n = 10000;
    const int64_t kind = state.range(0);
    for (int i = 0; i < n; ++i) {
        if (kind == 0) {
            t->StartCoroutine(t->every_frame());
        } else if (kind == 1) {
            t->StartCoroutine(t->zero_waits());
        } else {
            double period = kind == 2 ? 3 * kFrame : 1.5;
            t->StartCoroutine(t->periodic(period * (i + 1) / n, period));
        }
    }
    e.frames(120, kFrame);
    t->resumes = 0;
    for (auto _ : state)
        e.frame(kFrame);
    state.counters["resumes_per_frame"] = benchmark::Counter(
        static_cast<double>(t->resumes) / static_cast<double>(state.iterations()));
    state.counters["ns_per_resume"] = benchmark::Counter(
        static_cast<double>(t->resumes), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResume)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgNames({"wait"})
    ->Unit(benchmark::kMicrosecond);

// 10,000 repeating calls with periods between 0.1 and 1 s, averaged over many frames.
void BM_RepeatingCalls(benchmark::State& state) {
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Waiter>();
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

// N routines whose waits are drawn at random, up to a second: a 1/60 s frame, in which about
// N/30 of them come due, each in its turn among the rest (not in the order they started).
//   ends:0  each waits again, for another random while
//   ends:1  each ends after its wait (the figure is the 61 frames of the second in which all
//           come due and end)
void BM_RandomWaits(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool ends = state.range(1) != 0;
    Engine e;
    auto* t = e.CreateObject("T").AddComponent<Waiter>();
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> wait(0.0, 1.0);
    if (!ends) {
        for (int i = 0; i < n; ++i)
            t->StartCoroutine(t->random_waits(&rng, 1.0));
        e.frames(120, kFrame);
        for (auto _ : state)
            e.frame(kFrame);
        return;
    }
    constexpr int kFrames = 61;  // a second and a frame: every wait is over
    for (auto _ : state) {
        state.PauseTiming();
        t->resumes = 0;
        for (int i = 0; i < n; ++i)
            t->StartCoroutine(t->wait_once(wait(rng)));
        state.ResumeTiming();
        e.frames(kFrames, kFrame);
        state.PauseTiming();
        if (t->resumes != n) state.SkipWithError("a routine did not end");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RandomWaits)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"n", "ends"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
