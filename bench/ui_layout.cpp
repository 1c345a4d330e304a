// The retained-mode UI's costs: laying out the busiest shipped screen every frame, laying it out
// and drawing it (the draw commands of the GUI back end, built on the CPU), and a tap's hit test
// over 1,000 UI objects.

#include <benchmark/benchmark.h>

#include <string>

#include "app/game_app.h"
#include "platform/core/engine.h"
#include "platform/services/input.h"
#include "platform/ui/layout.h"
#include "platform/ui/ui.h"
#include "platform/window/ui_draw.h"

namespace {

// The gameplay scene with every UI object shown: all panels, prompts and control layers open.
std::unique_ptr<app::GameApp> busiest_screen() {
    app::AppOptions o;
    o.keep_storage_in_memory = true;
    o.serve_promo = false;
    for (const char* key : {"promo.feed_url.android", "promo.feed_url.ios", "promo.feed_url.web"})
        o.sets.push_back(std::string(key) + "=http://127.0.0.1:9/feed.xml");
    std::string error;
    auto game = app::GameApp::Create(o, error);
    if (!game || !game->engine().load_scene_now("GamePlay").empty()) return nullptr;
    platform::Engine& e = game->engine();
    e.frame(0.02);
    for (const platform::UiNode& n : platform::LayoutUi(e).nodes)
        if (!n.object->activeSelf()) n.object->SetActive(true);
    return game;
}

void BM_LayoutBusiestScreen(benchmark::State& state) {
    auto game = busiest_screen();
    if (!game) return state.SkipWithError("the gameplay scene did not load");
    platform::Engine& e = game->engine();
    platform::UiLayout layout;
    for (auto _ : state) {
        platform::LayoutUi(e, 1280, 720, layout);
        benchmark::DoNotOptimize(layout.nodes.data());
    }
    state.counters["objects"] = static_cast<double>(layout.nodes.size());
}
BENCHMARK(BM_LayoutBusiestScreen)->Unit(benchmark::kMicrosecond);

// A frame of the UI in the window, apart from GL: the layout, then every canvas drawn into the
// GUI back end's lists (shapes, texts, the minimap over the town) and the lists closed.
void BM_LayoutAndDrawBusiestScreen(benchmark::State& state) {
    auto game = busiest_screen();
    if (!game) return state.SkipWithError("the gameplay scene did not load");
    platform::window::OffscreenUi ui;
    platform::UiLayout layout;
    int vertices = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(vertices = ui.Frame(game->engine(), 1280, 720, layout));
    state.counters["objects"] = static_cast<double>(layout.nodes.size());
    state.counters["vertices"] = vertices;
}
BENCHMARK(BM_LayoutAndDrawBusiestScreen)->Unit(benchmark::kMicrosecond);

// 1,000 UI objects: 10 canvases of 10 panels, each holding 9 buttons in a grid.
void build_thousand(platform::Engine& e) {
    for (int c = 0; c < 10; ++c) {
        auto& canvas = e.CreateObject("Canvas" + std::to_string(c));
        canvas.AddComponent<platform::Canvas>()->sortingOrder = c;
        canvas.AddComponent<platform::CanvasScaler>();
        for (int p = 0; p < 10; ++p) {
            auto& panel = e.CreateObject("Panel" + std::to_string(p), &canvas);
            auto* prt = panel.AddComponent<platform::RectTransform>();
            prt->sizeDelta = {300, 300};
            prt->anchoredPosition = {static_cast<float>(p * 40 - 200),
                                     static_cast<float>(c * 20 - 100)};
            for (int b = 0; b < 9; ++b) {
                auto& button = e.CreateObject("Button" + std::to_string(b), &panel);
                auto* rt = button.AddComponent<platform::RectTransform>();
                rt->anchorMin = rt->anchorMax = {(b % 3) / 2.0f, (b / 3) / 2.0f};
                rt->sizeDelta = {80, 60};
                button.AddComponent<platform::Button>();
            }
        }
    }
}

void BM_HitTestThousandObjects(benchmark::State& state) {
    platform::Engine e;
    build_thousand(e);
    e.frame(0.02);
    auto layout = platform::LayoutUi(e, 1280, 720);
    // A point under no button: the whole list is walked.
    const platform::Vector2 miss{5, 5};
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::HitTest(layout, miss));
    state.counters["objects"] = static_cast<double>(layout.nodes.size());
}
BENCHMARK(BM_HitTestThousandObjects)->Unit(benchmark::kMicrosecond);

// A whole tap as the engine delivers it: layout of the 1,000 objects, then the hit test.
void BM_LayoutAndHitTestThousandObjects(benchmark::State& state) {
    platform::Engine e;
    build_thousand(e);
    e.frame(0.02);
    platform::UiLayout layout;
    const platform::Vector2 p{640, 360};
    for (auto _ : state) {
        platform::LayoutUi(e, 1280, 720, layout);
        benchmark::DoNotOptimize(platform::HitTest(layout, p));
    }
}
BENCHMARK(BM_LayoutAndHitTestThousandObjects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
