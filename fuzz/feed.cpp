// The promotion feed as the widgets read it: each of the three widget classes takes the text as
// the answer to its fetch, through its own parse, its pick of the game and its thumbnail
// selection. A pick that lands on this app asks for the feed again: the same text answers, as a
// server with one file would, until the widget gives up. Checked on every input: at most four
// thumbnails start per parse, the chain of refetches ends within a cycle of the counter, and
// every log line is one line.
//
// No network: the widgets' downloads are started but never driven (and a proxy that refuses
// everything stands in the way should anything drive one).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/offline.h"
#include "platform/core/engine.h"
#include "platform/services/http.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "promo/promo_feed.h"
#include "promo/promo_widgets.h"

namespace {

struct Widget {
    const char* type;
    const char* self_match;  // its line when the pick is this app
    const char* gave_up;     // its line when a whole cycle found only this app
};
constexpr Widget kWidgets[] = {
    {"CrossPromo", "name matched intersitial",
     "CrossPromo: no game in the feed but this app; not fetching again"},
    {"PromoBanner", "orvik icon name matched",
     "PromoBanner: no game in the feed but this app; not fetching again"},
    {"PromoIcon", "ICON name matched",
     "PromoIcon: no game in the feed but this app; not fetching again"},
};
// Refetches followed per input; a longer chain (a count in the thousands) is not followed to its
// end, so that one input stays quick.
constexpr int kFollowed = 64;

platform::Engine& engine() {
    static platform::Engine& e = []() -> platform::Engine& {
        static platform::Engine en;
        for (const char* key :
             {"promo.feed_url.android", "promo.feed_url.ios", "promo.feed_url.web"})
            en.settings().Set(key, "http://127.0.0.1:1/feed.xml");
        en.register_scene("Promo", [](platform::Engine& s) {
            platform::GameObject& canvas = s.CreateObject("PromoCanvas");
            canvas.AddComponent<platform::Canvas>();
            s.CreateObject("CrossPromo", &canvas).AddComponent<game::CrossPromo>();
            s.CreateObject("PromoBanner", &canvas).AddComponent<game::PromoBanner>();
            s.CreateObject("PromoIcon", &canvas).AddComponent<game::PromoIcon>();
            return std::string();
        });
        return en;
    }();
    return e;
}

game::PromoFeed* widget(platform::Engine& e, const char* type) {
    platform::GameObject* o = e.FindAny(std::string("PromoCanvas/") + type);
    return o ? o->GetComponent<game::PromoFeed>() : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::KeepOffTheNetwork();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    platform::Engine& e = engine();
    // Every input from the start of a run of the app: fresh widgets and counters.
    game::CrossPromo::pickGame = game::PromoBanner::pickGame = game::PromoIcon::pickGame = 0;
    if (!e.load_scene_now("Promo").empty()) std::abort();
    e.log().clear();
    // The counter's cycle when the whole feed reads: its last count, else a fresh widget's 3.
    // (A feed that does not read may still refetch before the scan meets its fault.)
    const auto read = game::ReadPromoFeed(text);
    const int cycle = read ? std::max<int>(read->count.value_or(3), 1) : kFollowed;
    for (const Widget& w : kWidgets) {
        game::PromoFeed* feed = widget(e, w.type);
        if (!feed) std::abort();
        for (int chain = 0; chain <= std::min(cycle, kFollowed); ++chain) {
            const int asked = e.log().count(w.self_match);
            const size_t routines = e.scheduler().waiting_routines();
            feed->ReadFeed(text, chain);
            // Each started thumbnail waits on its download; a refetch waits on its own.
            if (e.scheduler().waiting_routines() >
                routines + game::PromoFeed::kMaxThumbsPerParse + 1)
                std::abort();
            const bool refetched =
                e.log().count(w.self_match) > asked && !e.log().contains(w.gave_up);
            if (!refetched) break;
            // Within one cycle of the counter the widget has met every game it can pick.
            if (read && chain + 1 >= cycle) std::abort();
        }
    }
    for (const platform::LogLine& line : e.log().lines())
        for (char c : line.text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) std::abort();
    // The scene goes, and with it every routine; the downloads nobody holds are dropped.
    e.unload_scene();
    e.http().Pump(0);
    return 0;
}
