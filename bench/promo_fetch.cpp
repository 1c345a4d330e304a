// Loopback fetch-to-shown time of a promotion banner: from the widget's start to its thumbnail
// on screen, through the engine's frames, against the executable's own promotion server and
// its bundled catalogue. Frames wait on the network only while a transfer is in flight, so the
// figure is the real time a player would wait on a fast network, not a frame count.

#include <benchmark/benchmark.h>

#include <string>

#include "app/game_app.h"
#include "app/promo_server.h"
#include "platform/core/engine.h"
#include "platform/services/settings.h"
#include "platform/ui/ui.h"
#include "promo/promo_widgets.h"

namespace {

struct Rig {
    std::unique_ptr<app::PromoServer> server;
    platform::Engine engine;
    Rig() {
        std::string error;
        server =
            app::ServeBundledPromo(engine.settings(), app::default_assets_dir() + "/promo", error);
    }
};

struct Banner {
    game::PromoBanner* promo = nullptr;
    platform::CanvasGroup* group = nullptr;
};

Banner make_banner(platform::Engine& engine) {
    platform::GameObject& obj = engine.CreateObject("PromoBanner");
    Banner b;
    b.group = obj.AddComponent<platform::CanvasGroup>();
    b.group->alpha = 0;
    auto* label = engine.CreateObject("bannerText", &obj).AddComponent<platform::Text>();
    auto* image = engine.CreateObject("promoImage", &obj).AddComponent<platform::RawImage>();
    b.promo = obj.AddComponent<game::PromoBanner>();
    b.promo->bannerText = label;
    b.promo->promoImage = image;
    return b;
}

// Frames of 20 ms until the banner shows; false after 10 s of frames.
bool run_until_shown(platform::Engine& engine, const Banner& b, int* frames) {
    for (*frames = 0; *frames < 500; ++*frames) {
        if (b.group->alpha == 1.0f) return true;
        engine.frame(0.02);
    }
    return false;
}

// A banner placed in a scene: its start fetches the feed, then the picked game's thumbnail.
void BM_BannerStartToShown(benchmark::State& state) {
    Rig rig;
    if (!rig.server) {
        state.SkipWithError("no promotion server");
        return;
    }
    int frames = 0;
    int64_t total_frames = 0;
    for (auto _ : state) {
        Banner b = make_banner(rig.engine);
        if (!run_until_shown(rig.engine, b, &frames)) {
            state.SkipWithError("the banner never showed");
            break;
        }
        total_frames += frames;
        state.PauseTiming();
        rig.engine.unload_scene();
        state.ResumeTiming();
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(total_frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BannerStartToShown)->UseRealTime()->Unit(benchmark::kMillisecond);

// A tap on a shown banner: hidden at once, shown again with the next game.
void BM_BannerTapToNextShown(benchmark::State& state) {
    Rig rig;
    if (!rig.server) {
        state.SkipWithError("no promotion server");
        return;
    }
    Banner b = make_banner(rig.engine);
    int frames = 0;
    if (!run_until_shown(rig.engine, b, &frames)) {
        state.SkipWithError("the banner never showed");
        return;
    }
    int64_t total_frames = 0;
    for (auto _ : state) {
        b.promo->goPromoGame();
        if (!run_until_shown(rig.engine, b, &frames)) {
            state.SkipWithError("the banner never showed again");
            break;
        }
        total_frames += frames;
    }
    state.counters["frames"] =
        benchmark::Counter(static_cast<double>(total_frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BannerTapToNextShown)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
