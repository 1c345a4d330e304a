#pragma once
// The promotion widgets against a real feed server on 127.0.0.1: the feed text is set per test,
// thumbnails are generated pictures, and a few routes fail on purpose.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "http/local_server.h"
#include "http/sample_pictures.h"
#include "platform/core/engine.h"
#include "platform/services/app.h"
#include "platform/services/http.h"
#include "platform/services/log.h"
#include "platform/services/settings.h"
#include "platform/ui/ui.h"
#include "promo/promo_widgets.h"

namespace promotest {

using namespace std::chrono_literals;

const std::string kAppId = "com.patrolmissions.game";

// What the server hands out; written by the test thread, read by the server's.
class FeedState {
  public:
    void set(const std::string& path, std::string body) {
        std::lock_guard lock(m_);
        bodies_[path] = std::move(body);
    }
    std::optional<std::string> body(const std::string& path) {
        std::lock_guard lock(m_);
        auto it = bodies_.find(path);
        if (it == bodies_.end()) return std::nullopt;
        return it->second;
    }
    void hit(const std::string& path) {
        std::lock_guard lock(m_);
        ++hits_[path];
    }
    int hits(const std::string& path) {
        std::lock_guard lock(m_);
        return hits_[path];
    }

  private:
    std::mutex m_;
    std::map<std::string, std::string> bodies_;
    std::map<std::string, int> hits_;
};

inline std::string png_bytes() {
    const auto png = testing_http::png_of(testing_http::pattern(40, 24));
    return std::string(png.begin(), png.end());
}

inline void feed_routes(httplib::Server& s, testing_http::LocalServer& self, FeedState& state) {
    // Feeds: whatever the test stored under the path.
    s.Get(R"(/(\w+)\.xml)", [&state](const httplib::Request& q, httplib::Response& r) {
        state.hit(q.path);
        if (auto body = state.body(q.path)) {
            r.set_content(*body, "application/xml");
        } else {
            r.status = 404;
        }
    });
    s.Get(R"(/thumb/(\w+)\.png)", [&state](const httplib::Request& q, httplib::Response& r) {
        state.hit(q.path);
        r.set_content(png_bytes(), "image/png");
    });
    s.Get(R"(/slowthumb/(\w+)\.png)",
          [&state, &self](const httplib::Request& q, httplib::Response& r) {
              state.hit(q.path);
              self.pause(300ms);
              r.set_content(png_bytes(), "image/png");
          });
    s.Get("/slowfeed", [&self](const httplib::Request&, httplib::Response& r) {
        self.pause(3s);
        r.set_content("<games/>", "application/xml");
    });
    s.Get("/bigfeed", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("<games>" + std::string(5000, ' ') + "</games>", "application/xml");
    });
    s.Get("/notapicture.png", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("\x89PNG\r\n\x1a\nnot really", "image/png");
    });
}

// A game entry; `thumb` and `link` default to a working thumbnail and a store link.
struct Game {
    std::string id;
    std::string text;
    std::string thumb = "";  // empty: {base}/thumb/<id>.png
    std::string link = "";   // empty: a store link of another game
    bool has_link = true;
    bool has_text = true;
};

inline Game game(int n) {
    return Game{std::to_string(n), "Game " + std::to_string(n)};
}

inline std::string store_link(const std::string& id) {
    return "https://play.example.com/store/apps/details?id=com.example.other" + id;
}

class PromoTest : public ::testing::Test {
  public:
    void SetUp() override {
        // Each test is a fresh run of the app.
        game::CrossPromo::pickGame = 0;
        game::PromoBanner::pickGame = 0;
        game::PromoIcon::pickGame = 0;
        auto& s = engine.settings();
        s.Set("promo.feed_url.android", server.url("/feed.xml"));
        s.Set("promo.feed_url.ios", server.url("/ios.xml"));
        s.Set("promo.feed_url.web", server.url("/web.xml"));
        s.Set("app.id", kAppId);
        s.Set("http.total_timeout_s", "0.5");
        s.Set("http.max_text_bytes", "2000");
    }

    std::string thumb_url(const Game& g) const {
        return g.thumb.empty() ? server.url("/thumb/g" + g.id + ".png") : g.thumb;
    }
    std::string link_of(const Game& g) const { return g.link.empty() ? store_link(g.id) : g.link; }

    // `count` is the text of the count element's id, or nothing for no element.
    std::string feed(std::optional<std::string> count, const std::vector<Game>& games) const {
        std::string s = "<?xml version=\"1.0\"?>\n<games>\n";
        if (count) s += "  <count id=\"" + *count + "\"/>\n";
        for (const Game& g : games) {
            s += "  <game id=\"" + g.id + "\">";
            if (g.has_text) s += "<promoText>" + g.text + "</promoText>";
            s += "<thumbURL>" + thumb_url(g) + "</thumbURL>";
            if (g.has_link) s += "<Link>" + link_of(g) + "</Link>";
            s += "</game>\n";
        }
        return s + "</games>\n";
    }
    std::vector<Game> games(int n) const {
        std::vector<Game> out;
        for (int i = 1; i <= n; ++i)
            out.push_back(game(i));
        return out;
    }
    void serve(const std::string& text) { state.set("/feed.xml", text); }

    // A banner or an icon with its label and raw image, as the scenes build them, started.
    template <class W>
    struct Widget {
        platform::GameObject* object = nullptr;
        W* promo = nullptr;
        platform::CanvasGroup* group = nullptr;
        platform::Text* label = nullptr;
        platform::RawImage* image = nullptr;
        bool shown() const { return group->alpha == 1.0f; }
    };
    template <class W>
    Widget<W> add(const std::string& name) {
        Widget<W> w;
        w.object = &engine.CreateObject(name);
        w.group = w.object->template AddComponent<platform::CanvasGroup>();
        w.label = engine.CreateObject("label", w.object).template AddComponent<platform::Text>();
        w.image =
            engine.CreateObject("image", w.object).template AddComponent<platform::RawImage>();
        w.promo = w.object->template AddComponent<W>();
        if constexpr (std::is_same_v<W, game::PromoBanner>) {
            w.promo->bannerText = w.label;
        } else if constexpr (std::is_same_v<W, game::PromoIcon>) {
            w.promo->gameName = w.label;
        }
        w.promo->promoImage = w.image;
        engine.frame(0.02);  // its start: the fetch begins and hides it
        return w;
    }

    // Frames of 20 ms until `done` holds; bounded so a hang fails instead of blocking.
    // Frames until `done`, for at most `max_frames`; past them, while a transfer is still on its
    // way (a loaded machine serves slowly), frames go on a millisecond apart for up to 10 s of
    // wall time.
    bool run_until(const std::function<bool()>& done, int max_frames = 600) {
        for (int i = 0; i < max_frames; ++i) {
            if (done()) return true;
            engine.frame(0.02);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && engine.http().busy() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            engine.frame(0.02);
        }
        return done();
    }
    // Until every transfer has ended, and a frame more for the routines waiting on them.
    bool settle() {
        const bool ok = run_until([&] { return !engine.http().busy(); });
        engine.frames(2, 0.02);
        return ok;
    }
    template <class W>
    bool shows(const Widget<W>& w, const std::string& text) {
        return run_until([&] { return w.shown() && w.label->text == text; });
    }

    int log_count(const std::string& line) { return engine.log().count(line); }
    int log_count_prefix(const std::string& prefix) {
        int n = 0;
        for (const auto& l : engine.log().lines())
            n += l.text.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> log_lines_with(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& l : engine.log().lines())
            if (l.text.rfind(prefix, 0) == 0) out.push_back(l.text);
        return out;
    }

    FeedState state;
    testing_http::LocalServer server{[this](httplib::Server& s, testing_http::LocalServer& self) {
        feed_routes(s, self, state);
    }};
    platform::Engine engine;
};

}  // namespace promotest
