// The main menu in an offscreen window (`patrol window --scene MainMenu`, two rasteriser threads
// unless LP_NUM_THREADS says otherwise) while its promotion widgets fetch their feed and
// thumbnails from a local server that is slow or hostile:
//   * prompt: for comparison, the feed answers at once and names a plain 64x64 PNG;
//   * late: the feed answers 2 s after it is asked for;
//   * silent: the feed never answers (for the whole run);
//   * ztxt_8k / ztxt_4m: the feed answers after 1.5 s and names a thumbnail that is a small valid
//     PNG with one zTXt chunk of 7.9 MB of zeros (8 KB on the wire), or a 4 MiB one with as many
//     such chunks as fit under the picture cap.
// The game keeps to the cores it is started on (taskset), the server runs on any. Each run plays a
// fixed number of frames; the figures are the frames' median, 95th percentile
// and worst after the first second (start-up, shaders and scene building fall in it), how many of
// those frames took more than twice the median, and the process's peak memory (run one case per
// process with --benchmark_filter for a peak of its own).
#include <benchmark/benchmark.h>
#include <sched.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/window_main.h"
#include "platform/services/picture.h"
#include "progress/preferences.h"
#include "tests/http/local_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// --- Hostile pictures ---------------------------------------------------------------------------

void put_u32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

std::string chunk(const char* type, const std::string& data) {
    std::string c;
    put_u32(c, static_cast<uint32_t>(data.size()));
    c.append(type, 4);
    c += data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    put_u32(c, static_cast<uint32_t>(crc));
    return c;
}

// A zTXt chunk's data: keyword, its terminator, the method byte, then the deflated text.
std::string ztxt_of_zeros(size_t text_bytes) {
    const std::string text(text_bytes, '\0');
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()),
                  9) != Z_OK)
        std::abort();
    packed.resize(size);
    return std::string("Comment\0\0", 9) + packed;
}

// A 64x64 PNG with zTXt chunks of 7.9 MB of zeros each after its header: as many as keep the file
// within `max_bytes`, but at least one when `max_bytes` is not 0.
std::string png_with_ztxt(size_t max_bytes) {
    platform::Picture p{64, 64, std::vector<uint8_t>(64 * 64 * 4, 0)};
    for (size_t i = 0; i < p.rgba.size(); ++i)
        p.rgba[i] = static_cast<uint8_t>(i * 13 + 7);
    std::vector<uint8_t> plain;
    if (!platform::EncodePng(p, plain)) std::abort();
    const std::string bytes(plain.begin(), plain.end());
    const size_t after_header = 8 + 12 + 13;  // signature and IHDR
    const std::string text = chunk("zTXt", ztxt_of_zeros(7'900'000));
    std::string out = bytes.substr(0, after_header);
    const size_t rest = bytes.size() - after_header;
    if (max_bytes > 0) {
        do {
            out += text;
        } while (out.size() + text.size() + rest <= max_bytes);
    }
    out += bytes.substr(after_header);
    return out;
}

// --- The server ---------------------------------------------------------------------------------

std::string feed_naming(const std::string& thumb) {
    std::string xml = "<games><count id=\"3\"/>";
    for (int id = 1; id <= 3; ++id)
        xml += "<game id=\"" + std::to_string(id) + "\"><promoText>Game " + std::to_string(id) +
               "</promoText><thumbURL>" + thumb + "</thumbURL><Link>https://example.org/" +
               std::to_string(id) + "</Link></game>";
    return xml + "</games>";
}

// --- Figures ------------------------------------------------------------------------------------

double percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

enum Case { kPrompt, kLate, kSilent, kZtxtSmall, kZtxtBig };

void BM_MenuWhileFeedIs(benchmark::State& state) {
    const auto which = static_cast<Case>(state.range(0));
    const double feed_delay = which == kPrompt ? 0 : which == kLate ? 2.0 : 1.5;
    std::string thumb = png_with_ztxt(0);
    if (which == kZtxtSmall) thumb = png_with_ztxt(1);
    if (which == kZtxtBig) thumb = png_with_ztxt(size_t{4} << 20);
    std::string feed;
    // The server stands for a machine elsewhere: its threads may run on any core, while the game
    // keeps to the cores the benchmark was started on (taskset). Threads take the cores of the
    // thread that starts them.
    cpu_set_t game_cores, any_core;
    sched_getaffinity(0, sizeof game_cores, &game_cores);
    CPU_ZERO(&any_core);
    for (int i = 0; i < CPU_SETSIZE; ++i)
        CPU_SET(i, &any_core);
    sched_setaffinity(0, sizeof any_core, &any_core);
    testing_http::LocalServer server([&](httplib::Server& s, testing_http::LocalServer& self) {
        s.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& r) {
            if (which == kSilent) {
                self.pause(std::chrono::hours(1));
                r.status = 503;
                return;
            }
            self.pause(std::chrono::milliseconds(static_cast<int>(feed_delay * 1000)));
            r.set_content(feed, "application/xml");
        });
        s.Get("/thumb.png", [&](const httplib::Request&, httplib::Response& r) {
            r.set_content(thumb, "image/png");
        });
    });
    sched_setaffinity(0, sizeof game_cores, &game_cores);
    feed = feed_naming(server.url("/thumb.png"));
    state.counters["thumb_KB"] = static_cast<double>(thumb.size()) / 1024.0;

    std::vector<double> after_first_second;
    for (auto _ : state) {
        game::Preferences::DropInstanceForTests();
        app::WindowArgs args;
        args.app.fresh = true;
        for (const char* key :
             {"promo.feed_url.android", "promo.feed_url.ios", "promo.feed_url.web"})
            args.app.sets.push_back(std::string(key) + "=" + server.url("/feed.xml"));
        args.scene = "MainMenu";
        args.quit_after_frames = static_cast<int>(state.range(1));
        Clock::time_point start, last;
        after_first_second.clear();
        args.before_events = [&](long frame) {
            const auto now = Clock::now();
            if (frame == 1) start = now;
            if (frame > 1 && now - start > std::chrono::seconds(1))
                after_first_second.push_back(
                    std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        };
        std::ostringstream out;
        if (app::WindowMain(args, out) != 0) {
            state.SkipWithError(("patrol window failed: " + out.str()).c_str());
            return;
        }
    }
    const double median = percentile(after_first_second, 0.5);
    state.counters["frames_after_1s"] = static_cast<double>(after_first_second.size());
    state.counters["median_ms"] = median;
    state.counters["p95_ms"] = percentile(after_first_second, 0.95);
    state.counters["worst_ms"] = percentile(after_first_second, 1.0);
    state.counters["over_2x_median"] =
        static_cast<double>(std::count_if(after_first_second.begin(), after_first_second.end(),
                                          [&](double ms) { return ms > 2 * median; }));
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_MB"] = static_cast<double>(u.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_MenuWhileFeedIs)
    ->ArgNames({"case", "frames"})
    ->Args({kPrompt, 600})
    ->Args({kLate, 600})
    ->Args({kSilent, 300})
    ->Args({kZtxtSmall, 600})
    ->Args({kZtxtBig, 600})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    setenv("LP_NUM_THREADS", "2", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
