// The worst frame while a thumbnail arrives: a download of a picture through the engine's own
// frames (20 ms each), from a loopback server, timed frame by frame. The picture's side and the
// side cap ("http.max_picture_side") are the arguments: a 4096x4096 PNG (small on the wire, a
// flat picture compresses well) against the default cap, which refuses it from its header, and
// against a cap of 4096, which decodes it inside one frame's pump; and the largest picture the
// default cap takes.
//
// A frame with a transfer in flight waits on the network for up to its dt (20 ms) by design, so
// "worst_ms" less that is what the picture itself cost the frame.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/services/http.h"
#include "platform/services/settings.h"
#include "tests/http/local_server.h"

namespace {

// A flat picture with a few stripes: every pixel decodes, the file stays small.
std::string png_of_side(int side) {
    platform::Picture p{side, side, {}};
    p.rgba.assign(static_cast<size_t>(side) * static_cast<size_t>(side) * 4, 200);
    for (int y = 0; y < side; y += 64)
        std::fill_n(p.rgba.begin() + static_cast<ptrdiff_t>(y) * side * 4, side * 4, uint8_t{40});
    std::vector<uint8_t> out;
    platform::EncodePng(p, out);
    return std::string(out.begin(), out.end());
}

const std::string& picture(int side) {
    static std::map<int, std::string> made;
    auto it = made.find(side);
    if (it == made.end()) it = made.emplace(side, png_of_side(side)).first;
    return it->second;
}

void BM_WorstFrameWhileAThumbnailArrives(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const int cap = static_cast<int>(state.range(1));
    const std::string& body = picture(side);
    testing_http::LocalServer server([&](httplib::Server& s, testing_http::LocalServer&) {
        s.Get("/thumb.png", [&](const httplib::Request&, httplib::Response& r) {
            r.set_content(body, "image/png");
        });
    });
    platform::Engine engine;
    engine.settings().Set("http.max_picture_side", std::to_string(cap));
    double worst = 0;
    bool decoded = false;
    for (auto _ : state) {
        auto download = engine.http().GetPicture(server.url("/thumb.png"));
        for (int i = 0; i < 500 && !download->done; ++i) {
            const auto start = std::chrono::steady_clock::now();
            engine.frame(0.02);
            const std::chrono::duration<double, std::milli> took =
                std::chrono::steady_clock::now() - start;
            worst = std::max(worst, took.count());
        }
        if (!download->done) {
            state.SkipWithError("the download never ended");
            break;
        }
        decoded = download->error.empty();
    }
    state.counters["worst_ms"] = worst;
    state.counters["decoded"] = decoded ? 1 : 0;
    state.counters["file_kb"] = static_cast<double>(body.size()) / 1024.0;
}
BENCHMARK(BM_WorstFrameWhileAThumbnailArrives)
    ->ArgNames({"side", "cap"})
    ->Args({4096, 512})
    ->Args({4096, 4096})
    ->Args({512, 512})
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
