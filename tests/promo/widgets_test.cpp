// The widgets around the pick: thumbnails, taps and links, and the interstitial's states.

#include <gtest/gtest.h>

#include <limits>

#include "promo/promo_fixture.h"

namespace promotest {
namespace {

using game::CrossPromo;
using game::PromoBanner;
using game::PromoIcon;

// These tests drive the banner, the icon and the interstitial against the fixture's local server
// and watch what is visible, what is logged and which addresses are opened. A test stores a feed,
// builds a widget, runs frames until a title or the visibility changes, then often taps and waits
// for the next game. Banner and icon appear by themselves once their thumbnail is complete, while
// the interstitial prepares a game unseen and shows it on request. Pick positions are static and
// carry over until SetUp resets them.
TEST_F(PromoTest, BannerAndIconShowPictureAndTextTogetherOnlyForACompleteThumbnail) {
    serve(feed("3", games(3)));
    auto banner = add<PromoBanner>("PromoBanner");
    auto icon = add<PromoIcon>("PromoIcon");
    // The wait ends at visibility or text, whichever comes first, so a text set in an earlier
    // frame than the picture fails the next check.
    ASSERT_TRUE(run_until([&] { return banner.shown() || banner.label->text != ""; }));
    // Nothing shows before the thumbnail is in, and then everything at once.
    EXPECT_TRUE(banner.shown());
    EXPECT_EQ(banner.label->text, "Game 1");
    ASSERT_TRUE(banner.image->texture);
    // 40 by 24 is the size of the picture that png_bytes() generates.
    EXPECT_EQ(banner.image->texture->width, 40);
    EXPECT_EQ(banner.image->texture->height, 24);
    ASSERT_TRUE(shows(icon, "Game 1"));
    ASSERT_TRUE(icon.image->texture);
    // Banner and icon have separate pick positions, both starting at 0, so each of them fetches
    // the thumbnail of game 1.
    EXPECT_EQ(log_count("starting thumb setting : " + server.url("/thumb/g1.png")), 2);

    struct Case {
        const char* name;
        std::string thumb;
    };
    // The thumbnails fail at different stages: no route answers the first, the second is a PNG
    // signature followed by plain text, the third pauses 300 ms against a limit of 150 ms, and the
    // last has another scheme.
    const Case failing[] = {
        {"thumbnail not found", server.url("/missing.png")},
        {"thumbnail that does not decode", server.url("/notapicture.png")},
        {"thumbnail slower than the time-out", server.url("/slowthumb/x.png")},
        {"thumbnail that is not http", "ftp://127.0.0.1/x.png"},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.name);
        // Called by hand to put the pick position back to game 1. It also sets the time-out to
        // 0.5, so the shorter one must come after it.
        SetUp();
        engine.settings().Set("http.total_timeout_s", "0.15");
        engine.set_http(nullptr);  // the engine makes a new client with the shorter time-out
        auto list = games(3);
        // Only game 1 is broken; games 2 and 3 keep working thumbnails for the tap at the end.
        list[0].thumb = c.thumb;
        serve(feed("3", list));
        // Cleared so that the single line counted below can only come from this banner.
        engine.log().clear();
        auto b = add<PromoBanner>("PromoBanner");
        // Between the end of the feed and the start of the thumbnail there may be no transfer, and
        // settle() alone could return there. The log line shows that the thumbnail has begun.
        ASSERT_TRUE(run_until([&] { return log_count_prefix("starting thumb setting : ") > 0; }));
        ASSERT_TRUE(settle());
        EXPECT_FALSE(b.shown());
        EXPECT_EQ(b.label->text, "");
        EXPECT_FALSE(b.image->texture);
        EXPECT_EQ(engine.log().lines().size(), 1u) << "the thumbnail's error is not looked at";
        // The next game still comes after a tap.
        b.promo->goPromoGame();
        EXPECT_TRUE(shows(b, "Game 2"));
        engine.unload_scene();
    }
}

TEST_F(PromoTest, OnlyHttpHttpsAndStoreLinksFromTheFeedAreOpened) {
    auto list = games(4);
    list[0].link = "javascript:alert(1)";
    list[1].link = "file:///etc/passwd";
    list[2].link = "market://details?id=com.example.other3";
    list[3].link = "itms-apps://apps.apple.com/app/id123";
    serve(feed("4", list));
    auto banner = add<PromoBanner>("PromoBanner");
    for (int i = 1; i <= 4; ++i) {
        // A tap acts on the game being shown, so each pass waits for its title first.
        ASSERT_TRUE(shows(banner, "Game " + std::to_string(i)));
        banner.promo->goPromoGame();
    }
    // The two store schemes pass in feed order, while the other two leave only a log line.
    EXPECT_EQ(engine.app().opened_urls(), (std::vector<std::string>{list[2].link, list[3].link}));
    EXPECT_EQ(log_count("OpenURL refused: javascript:alert(1)"), 1);
    EXPECT_EQ(log_count("OpenURL refused: file:///etc/passwd"), 1);
    // A refused link still moves the widget on.
    EXPECT_TRUE(shows(banner, "Game 1"));
}

// Adds an interstitial scene to the fixture. build() runs no frame, so a test can still act before
// the widget starts. The pointers refer to objects in the engine's scene and are replaced by each
// build().
class InterstitialTest : public PromoTest {
  protected:
    // A scene with another canvas at 10 and the interstitial under a canvas of its own at 0.
    void build(bool scene_sets_fields = true) {
        other = engine.CreateObject("HUD").AddComponent<platform::Canvas>();
        other->sortingOrder = 10;
        platform::GameObject& root = engine.CreateObject("CrossPromoCanvas");
        own = root.AddComponent<platform::Canvas>();
        platform::GameObject& obj = engine.CreateObject("CrossPromo", &root);
        group = obj.AddComponent<platform::CanvasGroup>();
        // Without set fields, the title and picture are created outside the widget's own object
        // and under other names, so a search among its children would not find them.
        platform::GameObject* holder = scene_sets_fields ? &obj : nullptr;
        title = engine.CreateObject(holder ? "txtTitle" : "_t8t_title", holder)
                    .AddComponent<platform::Text>();
        image = engine.CreateObject(holder ? "imgPromo512" : "_promo512", holder)
                    .AddComponent<platform::RawImage>();
        promo = obj.AddComponent<CrossPromo>();
        // The fields are filled before the first frame, which is when the widget starts.
        if (scene_sets_fields) {
            promo->txtTitle = title;
            promo->imgPromo512 = image;
        }
    }
    // The canvas and the group can each hide the widget, so both are checked.
    bool shown() const { return own->enabled() && group->alpha == 1.0f; }

    platform::Canvas* other = nullptr;
    platform::Canvas* own = nullptr;
    platform::CanvasGroup* group = nullptr;
    platform::Text* title = nullptr;
    platform::RawImage* image = nullptr;
    CrossPromo* promo = nullptr;
};

TEST_F(InterstitialTest, ShowsOnlyOnceTheParseAndTheThumbnailAreDone) {
    auto list = games(3);
    for (Game& g : list)
        g.thumb = server.url("/slowthumb/g" + g.id + ".png");
    serve(feed("3", list));
    // The thumbnails pause for 300 ms, which leaves time to look at the state between title and
    // picture; the limit is raised well above that.
    engine.settings().Set("http.total_timeout_s", "3");
    build();

    // Before the parse (before its start, even): nothing happens, nothing is written.
    promo->showOrvikAds();
    EXPECT_EQ(log_count("no ads available"), 0);
    engine.frame(0.02);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(own->enabled());
    // The other canvas is at 10, so the lowest order above it is 11.
    EXPECT_GE(own->sortingOrder, 11);

    // The title is set as soon as the thumbnail starts; the picture is still on its way.
    ASSERT_TRUE(run_until([&] { return title->text == "Game 1"; }));
    // The parse is done now, so the call that was silent before writes its line, but still shows
    // nothing.
    promo->showOrvikAds();
    EXPECT_EQ(log_count("no ads available"), 1);
    EXPECT_FALSE(shown());
    EXPECT_FALSE(image->texture);
    EXPECT_EQ(log_count_prefix("starting thumb setting"), 0) << "the banner's line only";

    ASSERT_TRUE(settle());
    promo->showOrvikAds();
    EXPECT_TRUE(shown());
    ASSERT_TRUE(image->texture);
    EXPECT_EQ(image->texture->width, 40);
    EXPECT_EQ(title->text, "Game 1");
    for (platform::Canvas* c : platform::Canvas::all())
        if (c != own) {
            EXPECT_GT(own->sortingOrder, c->sortingOrder);
        }
    EXPECT_EQ(log_count("no ads available"), 1);

    // Closing hides it at once and prepares the next game, drawn higher again.
    const int order = own->sortingOrder;
    promo->closePromoGame();
    EXPECT_FALSE(own->enabled());
    EXPECT_EQ(group->alpha, 0.0f);
    EXPECT_GT(own->sortingOrder, order);
    // During the refetch the previous game is still ready, and shows.
    promo->showOrvikAds();
    EXPECT_TRUE(shown());
    EXPECT_EQ(title->text, "Game 1");
    ASSERT_TRUE(run_until([&] { return title->text == "Game 2"; }));
    // The title changes before the picture is in, so the new game is ready only after the
    // transfers end.
    ASSERT_TRUE(settle());
    promo->showOrvikAds();
    EXPECT_TRUE(shown());
    EXPECT_EQ(title->text, "Game 2");

    // A tap opens the game's link and moves on.
    promo->goPromoGame();
    EXPECT_FALSE(shown());
    // Closing game 1 earlier opened nothing, so game 2 gives the only address.
    EXPECT_EQ(engine.app().opened_urls(), std::vector<std::string>{store_link("2")});
    ASSERT_TRUE(run_until([&] { return title->text == "Game 3"; }));
}

TEST_F(InterstitialTest, ItsPictureTakesNoTapWhileItsCanvasIsOff) {
    serve(feed("3", games(3)));
    build();
    platform::GameObject& picture = engine.CreateObject("btnPromo", &promo->gameObject());
    auto* button = picture.AddComponent<platform::Button>();
    // The handler is named by text, so the compiler does not notice if goPromoGame is renamed.
    button->onClick.push_back({&promo->gameObject(), "CrossPromo", "goPromoGame", {}});
    ASSERT_TRUE(run_until([&] { return title->text == "Game 1"; }));
    ASSERT_TRUE(settle());
    // The game is ready and only the canvas is off, so a missing link cannot explain the refused
    // click.
    ASSERT_FALSE(own->enabled());
    EXPECT_FALSE(button->Click()) << "hidden: the canvas is off";
    EXPECT_TRUE(engine.app().opened_urls().empty());
    promo->showOrvikAds();
    ASSERT_TRUE(shown());
    EXPECT_TRUE(button->Click());
    EXPECT_EQ(engine.app().opened_urls(), std::vector<std::string>{store_link("1")});
    EXPECT_FALSE(button->Click()) << "the tap closed it";
}

TEST_F(InterstitialTest, ItsDrawOrderClimbsToTheTopOfTheIntRangeAndStaysThere) {
    serve(feed("3", games(3)));
    // From one below the maximum, a step up lands exactly on it; from the maximum, another step
    // would overflow, so the order must stay.
    for (int start : {std::numeric_limits<int>::max() - 1, std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(start);
        build();
        other->sortingOrder = start;
        engine.frame(0.02);
        EXPECT_EQ(own->sortingOrder, std::numeric_limits<int>::max());
        promo->requestOrvikAds();
        EXPECT_EQ(own->sortingOrder, std::numeric_limits<int>::max());
        // Otherwise the first pass's canvases would still be present when the second builds its
        // own.
        engine.unload_scene();
    }
}

TEST_F(InterstitialTest, UnsetFieldsAreFoundByTheirObjectsNames) {
    serve(feed("3", games(3)));
    build(/*scene_sets_fields=*/false);
    ASSERT_TRUE(run_until([&] { return title->text == "Game 1"; }));
    ASSERT_TRUE(settle());
    promo->showOrvikAds();
    EXPECT_TRUE(shown());
    EXPECT_TRUE(image->texture);
}

TEST_F(InterstitialTest, ACompletedParseThatPickedNothingShowsNothing) {
    // The count says three, but there is no entry with id 1, so the first pick finds nothing.
    serve(feed("3", {game(2), game(3)}));
    build();
    // No title will appear to wait for, so the server's hit count shows that the fetch began;
    // settle() alone could return before it starts.
    ASSERT_TRUE(run_until([&] { return state.hits("/feed.xml") > 0; }));
    ASSERT_TRUE(settle());
    promo->showOrvikAds();
    EXPECT_FALSE(shown());
    EXPECT_EQ(log_count("no ads available"), 1);
    // The next request picks game 2.
    promo->requestOrvikAds();
    ASSERT_TRUE(run_until([&] { return title->text == "Game 2"; }));
    ASSERT_TRUE(settle());
    promo->showOrvikAds();
    EXPECT_TRUE(shown());
}

}  // namespace
}  // namespace promotest
