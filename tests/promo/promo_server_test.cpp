// The catalogue that the executable serves itself, and the banner reading it.

#include "app/promo_server.h"

#include <gtest/gtest.h>

#include "app/game_app.h"
#include "promo/promo_fixture.h"

namespace promotest {
namespace {

// These tests exercise the bundled promotion catalogue from single requests up to a banner inside
// the whole app. The first fetches a feed, a thumbnail and some paths that must be refused; the
// second checks which feed addresses land in the settings; the last lets a PromoBanner walk
// through the feed by tapping each game as it appears. Waiting is done in bounded loops that pump
// the client or run frames.
std::string bundle() {
    return app::default_assets_dir() + "/promo";
}

TEST(PromoServer, ServesTheBundledCatalogueWithItsOwnAddressAndOnlyFilesOfItsFolder) {
    std::string error;
    auto server = app::PromoServer::Start(bundle(), error);
    ASSERT_TRUE(server) << error;
    platform::Engine engine;
    platform::Http& http = engine.http();
    auto feed = http.GetText(server->url(app::kAndroidFeed));
    auto thumb = http.GetPicture(server->url("thumbs/game2.jpg"));
    // This path leaves the folder and comes back to the very feed fetched above, so only the route
    // can be the reason for its refusal.
    auto outside = http.GetText(server->base_url() + "/../promo/" + app::kAndroidFeed);
    // %2e%2e is ".." in percent encoding, which a check on the undecoded path would not notice.
    auto encoded = http.GetText(server->base_url() + "/%2e%2e/scenes/AdTest.json");
    auto other = http.GetText(server->url("make_thumbs.cpp"));
    // A hanging transfer ends the loop after 500 pumps, and the assertion on done then fails
    // before any result is read.
    for (int i = 0; i < 500 && http.busy(); ++i)
        http.Pump(0.02);
    ASSERT_TRUE(feed->done && thumb->done && outside->done && encoded->done && other->done);

    EXPECT_EQ(feed->error, "");
    EXPECT_EQ(feed->text.find("{base}"), std::string::npos);
    EXPECT_NE(feed->text.find(server->url("thumbs/game1.png")), std::string::npos);
    EXPECT_EQ(thumb->error, "");
    EXPECT_EQ(thumb->picture.width, 128);
    // A refusal needs both an error and an empty text; an error that still carried the file's
    // content would fail here.
    for (const auto& refused : {outside, encoded, other}) {
        SCOPED_TRACE(refused->url);
        EXPECT_NE(refused->error, "");
        EXPECT_EQ(refused->text, "");
    }
}

TEST(PromoServer, IsUsedOnlyWhenTheSettingsNameNoFeedServerOfTheirOwn) {
    platform::Settings settings;
    std::string error;
    auto server = app::ServeBundledPromo(settings, bundle(), error);
    ASSERT_TRUE(server) << error;
    EXPECT_EQ(settings.Get("promo.feed_url.android"), server->url(app::kAndroidFeed));
    EXPECT_EQ(settings.Get("promo.feed_url.ios"), server->url(app::kIosFeed));
    // The web setting shares the Android feed.
    EXPECT_EQ(settings.Get("promo.feed_url.web"), server->url(app::kAndroidFeed));

    platform::Settings named;
    // Naming one platform's feed is enough to keep the bundled server out for all of them: the
    // Android value below stays at its default.
    named.Set("promo.feed_url.ios", "https://promo.example.org/ios.xml");
    EXPECT_FALSE(app::ServeBundledPromo(named, bundle(), error));
    EXPECT_EQ(named.Get("promo.feed_url.ios"), "https://promo.example.org/ios.xml");
    EXPECT_EQ(named.Get("promo.feed_url.android"),
              platform::Settings().Get("promo.feed_url.android"));

    EXPECT_FALSE(app::ServeBundledPromo(settings, bundle() + "/no-such-folder", error) &&
                 error.empty());
}

TEST(PromoServer, EveryBundledFeedShowsItsFirstGamesAndSkipsTheAppItself) {
    for (const char* platform_name : {"android", "ios"}) {
        SCOPED_TRACE(platform_name);
        // The pick position is static, so without this reset the second platform would begin where
        // the first one stopped.
        game::PromoBanner::pickGame = 0;
        std::string error;
        app::AppOptions options;
        options.keep_storage_in_memory = true;
        options.sets = {std::string("app.platform=") + platform_name};
        auto game_app = app::GameApp::Create(options, error);
        ASSERT_TRUE(game_app) << error;
        platform::Engine& engine = game_app->engine();
        platform::GameObject& obj = engine.CreateObject("PromoBanner");
        auto* label = engine.CreateObject("bannerText", &obj).AddComponent<platform::Text>();
        auto* banner = obj.AddComponent<game::PromoBanner>();
        banner->bannerText = label;
        auto* group = obj.AddComponent<platform::CanvasGroup>();
        std::vector<std::string> seen;
        // A tap has to hide the banner by the end of the next frame, otherwise the same title
        // would be recorded twice.
        for (int i = 0; i < 400 && seen.size() < 4; ++i) {
            engine.frame(0.02);
            if (group->alpha == 1.0f) {
                seen.push_back(label->text);
                banner->goPromoGame();
            }
        }
        EXPECT_EQ(seen,
                  (std::vector<std::string>{"Harbour Rescue: steer the fireboat through the storm",
                                            "Desert Convoy: bring the supplies home before sunset",
                                            "Park Ranger: keep the valley safe",
                                            "Snow Plough Rush: clear the pass in time"}));
        // One entry is matched as the app's own, yet four taps open four addresses, so skipping it
        // costs no tap.
        EXPECT_EQ(engine.log().count("orvik icon name matched"), 1);
        EXPECT_EQ(engine.app().opened_urls().size(), 4u);
    }
}

}  // namespace
}  // namespace promotest
